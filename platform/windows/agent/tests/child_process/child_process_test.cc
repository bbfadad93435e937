/*
 * Tests ChildProcess by starting sh scripts that exercise environment changes, a descriptor layout
 * like the browser's, exit statuses and signals, a missing program, writes after the child stopped
 * reading, polled reads with a deadline, and killing a process group. Helpers build a shell Launch
 * with three pipes and drain both output streams until they end.
 */
#include "child_process/child_process.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "child_process/polled_reads.h"
#include "support/temporary_folder.h"

namespace tandomar::child_process {
namespace {

using namespace std::chrono_literals;
using Clock = ChildProcess::Clock;

// A safety limit only: every child here ends or answers at once.
constexpr auto LIMIT = 30s;

// Standard input, output and error are all pipes, so a test can write to the script and read its
// two output streams apart.
Launch shell(const std::string& script) {
  return {.argv = {"sh", "-c", script},
          .descriptors = {{STDIN_FILENO, Pipe{Direction::ToChild}},
                          {STDOUT_FILENO, Pipe{Direction::FromChild}},
                          {STDERR_FILENO, Pipe{Direction::FromChild}}}};
}

// Everything the child writes on standard output and error until both end.
std::pair<std::string, std::string> outputs(ChildProcess& child) {
  std::string output;
  std::string errors;
  // The loop calls read_available until it returns false, which outputs takes to mean both streams
  // have ended, or until the deadline; the body is empty because read_available appends into the
  // two strings.
  const auto deadline = Clock::now() + LIMIT;
  while (Clock::now() < deadline &&
         read_available(child, {{STDOUT_FILENO, &output}, {STDERR_FILENO, &errors}}, deadline)) {
  }
  return {output, errors};
}

// A file that cannot be opened reads as empty.
std::string file_text(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(ChildProcess, SetsAndRemovesVariablesAndPassesTheRestOn) {
  ::setenv("TANDOMAR_KEPT", "kept", 1);
  ::setenv("TANDOMAR_REMOVED", "removed", 1);
  ::setenv("TANDOMAR_REPLACED", "old", 1);
  // ${VAR-unset} prints unset only when the variable is not set at all, which tells removal apart
  // from an empty value.
  Launch launch = shell(R"(printf '%s|%s|%s|%s' "$TANDOMAR_KEPT" "${TANDOMAR_REMOVED-unset}" )"
                        R"("$TANDOMAR_REPLACED" "$TANDOMAR_ADDED")");
  // nullopt removes a variable and a value sets or replaces it; TANDOMAR_KEPT is not listed, so it
  // must pass through from this process.
  launch.environment = {{"TANDOMAR_REMOVED", std::nullopt},
                        {"TANDOMAR_REPLACED", "new"},
                        {"TANDOMAR_ADDED", "added"}};
  const auto child = ChildProcess::start(launch);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(outputs(*child).first, "kept|unset|new|added");
  const std::optional<Ending> ending = child->wait_until(Clock::now() + LIMIT);
  ASSERT_TRUE(ending);
  EXPECT_EQ(ending->exit_status, 0);
}

// As the browser is started: its commands and replies on descriptors 3 and
// 4, its output and errors in one log that starts empty, nothing to read.
TEST(ChildProcess, ConnectsPipesAboveTheStandardStreamsAFileAndTheNullDevice) {
  const testing::TemporaryFolder folder("tandomar-child");
  const std::filesystem::path log = folder.path() / "log";
  // This text is longer than the expected output, so a log that was not truncated would keep a
  // tail of it.
  std::ofstream(log) << "left from before, longer than what follows\n";
  const auto child =
      ChildProcess::start({.argv = {"sh", "-c", "cat; echo out; echo err >&2; cat <&3 >&4"},
                           .descriptors = {{STDIN_FILENO, NullDevice{}},
                                           {STDOUT_FILENO, TruncatedFile{log.string()}},
                                           {STDERR_FILENO, SameAs{STDOUT_FILENO}},
                                           {3, Pipe{Direction::ToChild}},
                                           {4, Pipe{Direction::FromChild}}}});
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->pipe_end(STDOUT_FILENO), -1) << "no pipe on a file";
  // The script's cat <&3 >&4 copies descriptor 3 to 4; closing 3 ends cat's input, so cat exits
  // and 4 reaches end of file.
  ASSERT_TRUE(child->write_all(3, "through 3 and 4"));
  child->close_pipe(3);
  std::string echoed;
  // read_some keeps appending until descriptor 4 ends, which happens only after the pipe on 3 was
  // closed.
  while (child->read_some(4, echoed)) {
  }
  EXPECT_EQ(echoed, "through 3 and 4");
  const std::optional<Ending> ending = child->wait_until(Clock::now() + LIMIT);
  ASSERT_TRUE(ending);
  EXPECT_EQ(ending->exit_status, 0);
  // Both lines land in the one file in order, because stderr shares stdout's descriptor.
  EXPECT_EQ(file_text(log), "out\nerr\n");
}

TEST(ChildProcess, ReportsExitStatusesAndSignalsAsTheShellDoes) {
  struct Case {
    std::string script;
    int status;
  };
  // A child killed by a signal reports 128 plus the signal number, as sh's $? does; for SIGKILL
  // that is 128 + 9 = 137.
  const Case cases[] = {{"exit 0", 0}, {"exit 3", 3}, {"kill -KILL $$", 128 + SIGKILL}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const auto child = ChildProcess::start(shell(c.script));
    ASSERT_NE(child, nullptr);
    const std::optional<Ending> ending = child->wait();
    ASSERT_TRUE(ending);
    EXPECT_EQ(ending->exit_status, c.status);
    EXPECT_GT(ending->peak_resident_kib, 0);
    // After wait, ending() returns the stored result without waiting again.
    EXPECT_EQ(child->ending()->exit_status, c.status) << "kept for later";
  }
}

TEST(ChildProcess, StartsNothingForAProgramThatIsNotThere) {
  Launch missing = shell("");
  missing.argv = {"/nonexistent/tandomar-program"};
  EXPECT_EQ(ChildProcess::start(missing), nullptr);
}

// A child that stopped reading makes a write fail; it must not end us
// with SIGPIPE.
TEST(ChildProcess, WritingToAChildThatEndedFailsInsteadOfRaisingSigpipe) {
  // The child closes its standard input and exits, so once wait returns no process holds the read
  // end of that pipe.
  const auto child = ChildProcess::start(shell("exec 0<&-; exit 0"));
  ASSERT_NE(child, nullptr);
  ASSERT_TRUE(child->wait());
  EXPECT_FALSE(child->write_all(STDIN_FILENO, std::string(1 << 20, 'x')));
}

TEST(ChildProcess, PolledReadsCollectBothStreamsAndGiveUpAtTheDeadline) {
  const auto talker = ChildProcess::start(shell("echo out; echo err >&2"));
  ASSERT_NE(talker, nullptr);
  const auto [output, errors] = outputs(*talker);
  EXPECT_EQ(output, "out\n");
  EXPECT_EQ(errors, "err\n");
  // Once a stream has ended, the parent's end is closed and pipe_end reports -1 for it.
  EXPECT_EQ(talker->pipe_end(STDOUT_FILENO), -1) << "an ended pipe is closed";

  const auto silent = ChildProcess::start(shell("exec sleep 60"));
  ASSERT_NE(silent, nullptr);
  std::string nothing;
  // Reaching the deadline with nothing read still returns true, because the stream has not ended.
  EXPECT_TRUE(read_available(*silent, {{STDOUT_FILENO, &nothing}}, Clock::now() + 50ms));
  EXPECT_EQ(nothing, "");
  EXPECT_FALSE(silent->wait_until(Clock::now() + 50ms)) << "still running";
}

// Reads the line from /proc/PID/stat, whose state letter follows the parenthesised command name;
// an empty line means the process no longer exists.
bool has_ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string fields;
  std::getline(stat, fields);
  // Gone, or a zombie where nobody reaps the orphans.
  return fields.empty() || fields.find(") Z ") != std::string::npos;
}

// Under Wine the Windows program is a process the child started, as are
// the browser's helpers: killing a child with a group of its own ends them
// too, and so does dropping it unwaited for.
TEST(ChildProcess, KillingAChildWithAGroupOfItsOwnEndsWhatItStarted) {
  for (const bool drop : {false, true}) {
    SCOPED_TRACE(drop ? "dropped" : "killed");
    // The script prints the background sleep's pid and then waits, so the child stays alive until
    // it is killed or dropped.
    Launch launch = shell("sleep 60 & echo $!; wait");
    launch.own_process_group = true;
    auto child = ChildProcess::start(launch);
    ASSERT_NE(child, nullptr);
    std::string line;
    // Reads until a whole line has arrived, because the pid may come in pieces.
    while (line.find('\n') == std::string::npos && child->read_some(STDOUT_FILENO, line)) {
    }
    const pid_t grandchild = std::stoi(line);
    if (drop) {
      // Here the child is destroyed without being waited for, and the test expects that alone to
      // end the sleep as well.
      child.reset();
    } else {
      child->kill();
      const std::optional<Ending> ending = child->wait();
      ASSERT_TRUE(ending);
      EXPECT_EQ(ending->exit_status, 128 + SIGKILL);
    }
    // Polls every 10 ms up to LIMIT, because the grandchild ends some time after the kill rather
    // than at once.
    const auto deadline = Clock::now() + LIMIT;
    while (!has_ended(grandchild) && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(has_ended(grandchild));
  }
}

}  // namespace
}  // namespace tandomar::child_process
