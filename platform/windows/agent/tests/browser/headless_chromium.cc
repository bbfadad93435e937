/*
 * Launches headless Chromium with posix_spawn, puts a pair of pipes on descriptors 3 and 4 for the
 * DevTools pipe, and sends the browser's output to a log file. attach_to_extension polls the
 * target list for the extension's service worker, attaches a flat session to it, and then polls
 * until runScenario is a function. The session id it stores is what every later scenario call is
 * sent with. start_scenario sends a call and scenario_result collects its reply, so other work can
 * happen between the two; run_scenario does both. The destructor asks the browser to close and
 * kills its whole process group if it lingers.
 */
#include "browser/headless_chromium.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>
#include <vector>

extern char** environ;

namespace tandomar::browser_tests {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// CALL_LIMIT bounds each DevTools command the driver waits on, and CLOSE_LIMIT bounds each wait
// while shutting down.
constexpr auto CALL_LIMIT = 30s;
constexpr auto CLOSE_LIMIT = 10s;
// Descriptors the browser reads its commands from and writes its replies to.
constexpr int BROWSER_COMMANDS_FD = 3;
constexpr int BROWSER_REPLIES_FD = 4;

// --remote-debugging-pipe makes the browser speak DevTools over descriptors 3 and 4, and
// --user-data-dir is where it finds the NativeMessagingHosts manifests.
std::vector<std::string> chromium_argv(const ChromiumLaunch& launch) {
  return {launch.program, "--headless=new",
          // We run as root in CI, where the sandbox cannot start.
          "--no-sandbox", "--disable-background-networking", "--disable-component-update",
          "--disable-sync", "--no-first-run", "--disable-quic", "--remote-debugging-pipe",
          "--user-data-dir=" + launch.profile.string(),
          "--load-extension=" + launch.extension.string(), "about:blank"};
}

// A descriptor above the ones the browser gets, so that moving it to 3 or 4
// in the child never lands it on itself (which would keep close-on-exec).
int above_browser_fds(int fd) {
  // F_DUPFD_CLOEXEC takes the lowest free descriptor from 10 upward and marks it close-on-exec;
  // dup2 in the child clears that flag on 3 and 4, so only those copies survive exec.
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
  ::close(fd);
  return moved;
}

// Polls every 50 ms. It returns true once the process is reaped or waitpid fails, for instance
// when the process was already reaped, and false if the process is still running at the deadline.
bool wait_for_exit(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    const pid_t done = ::waitpid(pid, nullptr, WNOHANG);
    if (done == pid || done < 0) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
}

// The reply, or null when there was none, is kept in the error so a failing test can show what
// came back.
nlohmann::json driver_error(std::string what, const std::optional<nlohmann::json>& reply) {
  return {{"driverError", std::move(what)}, {"reply", reply.value_or(nullptr)}};
}

}  // namespace

std::unique_ptr<HeadlessChromium> HeadlessChromium::start(const ChromiumLaunch& launch) {
  int commands[2];
  int replies[2];
  // Both ends of each pipe start close-on-exec, so the parent's ends are never inherited by the
  // browser.
  if (::pipe2(commands, O_CLOEXEC) != 0) return nullptr;
  if (::pipe2(replies, O_CLOEXEC) != 0) {
    ::close(commands[0]);
    ::close(commands[1]);
    return nullptr;
  }
  // The browser reads commands from commands[0] and writes replies to replies[1]; the parent keeps
  // commands[1] and replies[0] for the pipe.
  const int child_commands = above_browser_fds(commands[0]);
  const int child_replies = above_browser_fds(replies[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // The log is truncated on each start, and the adddup2 that follows sends stderr into the same
  // file.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, launch.log.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  posix_spawn_file_actions_adddup2(&actions, child_commands, BROWSER_COMMANDS_FD);
  posix_spawn_file_actions_adddup2(&actions, child_replies, BROWSER_REPLIES_FD);
  // Its own process group, so that closing it reaches every helper process.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);

  std::vector<std::string> argv = chromium_argv(launch);
  std::vector<char*> pointers;
  pointers.reserve(argv.size() + 1);
  for (std::string& argument : argv) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn returns an error number instead of setting errno; any nonzero value means no child
  // was started.
  const int spawned =
      ::posix_spawn(&pid, launch.program.c_str(), &actions, &attributes, pointers.data(), environ);
  // The parent's copies of the browser's ends are closed whether or not the spawn worked; while a
  // write end stays open in the parent, the replies pipe could not reach end of file when the
  // browser goes.
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(child_commands);
  ::close(child_replies);
  if (spawned != 0) {
    ::close(commands[1]);
    ::close(replies[0]);
    return nullptr;
  }
  return std::unique_ptr<HeadlessChromium>(
      new HeadlessChromium(pid, commands[1], replies[0], launch.log));
}

HeadlessChromium::HeadlessChromium(pid_t pid, int commands, int replies, std::filesystem::path log)
    : pid_(pid), pipe_(commands, replies), log_(std::move(log)) {}

HeadlessChromium::~HeadlessChromium() {
  (void)pipe_.call("Browser.close", nlohmann::json::object(), {}, CLOSE_LIMIT);
  // Browser.close lets the browser exit on its own first. If it is still there after CLOSE_LIMIT,
  // the negative pid signals the whole process group set up at start.
  if (!wait_for_exit(pid_, CLOSE_LIMIT)) {
    ::kill(-pid_, SIGKILL);
    (void)wait_for_exit(pid_, CLOSE_LIMIT);
  }
}

bool HeadlessChromium::attach_to_extension(std::string_view extension_id,
                                           std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  std::optional<std::string> target;
  // Target.getTargets is polled every 100 ms, because right after start the worker may not be
  // listed yet.
  while (!(target = service_worker_target(extension_id))) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(100ms);
  }
  const std::optional<nlohmann::json> attached = pipe_.call(
      "Target.attachToTarget", {{"targetId", *target}, {"flatten", true}}, {}, CALL_LIMIT);
  if (!attached) return false;
  // With flatten set, the reply carries a session id that later Runtime.evaluate calls pass to
  // reach the worker; an empty id counts as a failure.
  session_id_ = (*attached)["result"].value("sessionId", "");
  if (session_id_.empty()) return false;
  // The worker can be running before its script has defined runScenario, so this polls until
  // typeof reports a function, within the same deadline as the target search.
  while (!scenarios_defined()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(100ms);
  }
  return true;
}

std::optional<std::string> HeadlessChromium::service_worker_target(std::string_view extension_id) {
  const std::optional<nlohmann::json> targets =
      pipe_.call("Target.getTargets", nlohmann::json::object(), {}, CALL_LIMIT);
  if (!targets) return std::nullopt;
  const std::string origin = "chrome-extension://" + std::string(extension_id) + "/";
  // A reply without targetInfos yields null, and looping over null visits nothing, so the result
  // is nullopt.
  for (const nlohmann::json& target : (*targets)["result"].value("targetInfos", nlohmann::json())) {
    if (target.value("type", "") == "service_worker" &&
        target.value("url", "").starts_with(origin)) {
      return target.value("targetId", "");
    }
  }
  return std::nullopt;
}

bool HeadlessChromium::scenarios_defined() {
  const std::optional<nlohmann::json> reply =
      pipe_.call("Runtime.evaluate",
                 {{"expression", "typeof globalThis.runScenario"}, {"returnByValue", true}},
                 session_id_, CALL_LIMIT);
  return reply && (*reply)["result"]["result"].value("value", "") == "function";
}

std::optional<int> HeadlessChromium::start_scenario(std::string_view name,
                                                    const nlohmann::json& args) {
  // name is dumped as a JSON string, so quotes in it are escaped, and args goes in as JSON text.
  // Example: name run with args {"a":1} gives globalThis.runScenario("run", {"a":1}).
  const std::string expression =
      "globalThis.runScenario(" + nlohmann::json(name).dump() + ", " + args.dump() + ")";
  // awaitPromise makes the browser's reply wait for the promise runScenario returns. send hands
  // back the call number at once, or nullopt, which run_scenario reports as the browser being
  // gone.
  return pipe_.send("Runtime.evaluate",
                    {{"expression", expression}, {"awaitPromise", true}, {"returnByValue", true}},
                    session_id_);
}

nlohmann::json HeadlessChromium::scenario_result(int call, std::chrono::milliseconds limit) {
  const std::optional<nlohmann::json> reply = pipe_.reply(call, limit);
  if (!reply) return driver_error("no result in time", reply);
  // A reply without result is a DevTools error, and exceptionDetails means the expression threw or
  // its promise was rejected.
  if (!reply->contains("result") || (*reply)["result"].contains("exceptionDetails")) {
    return driver_error("the scenario failed", reply);
  }
  // With returnByValue the value sits at result.result.value; a scenario that resolves with
  // undefined has no value there and gives null.
  return (*reply)["result"]["result"].value("value", nlohmann::json());
}

nlohmann::json HeadlessChromium::run_scenario(std::string_view name, const nlohmann::json& args,
                                              std::chrono::milliseconds limit) {
  const std::optional<int> call = start_scenario(name, args);
  if (!call) return driver_error("the browser is gone", std::nullopt);
  return scenario_result(*call, limit);
}

std::string HeadlessChromium::log_tail(std::size_t bytes) const {
  // Headless Chromium finds no D-Bus in a container and says so many times
  // a second; those lines would bury everything else.
  std::ifstream file(log_, std::ios::binary);
  std::string text;
  for (std::string line; std::getline(file, line);) {
    if (line.find(":ERROR:dbus/") == std::string::npos) text += line + "\n";
  }
  // Keeps only the last bytes characters after filtering; for example, 10000 bytes of text with
  // bytes set to 4000 keeps the final 4000.
  return text.size() > bytes ? text.substr(text.size() - bytes) : text;
}

}  // namespace tandomar::browser_tests
