/*
 * Runs run_native_host end to end over fake process and desktop services: hello, challenge_ack and
 * command build length-prefixed frames for scripted standard input, and replies splits the
 * recorded standard output back into frames. The fixture sets the environment, the configuration
 * file and the wall clock once, and run resets the input and random source before each run, so
 * every handshake uses the same agent challenge. The tests cover the handshake and its order,
 * protocol violations that end the process with EXIT_FATAL, the session ending with every kind of
 * connection end, and indicator changes taking effect before a control message already queued
 * behind them.
 */
#include "native_host/native_host.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "browser_peer/host_process.h"
#include "native_host/trusted_web_origin.h"
#include "support/fake_process_services.h"
#include "support/host_fixtures.h"
#include "support/ticket_fixtures.h"

namespace tandomar::native_host {
namespace {

using browser_peer::encode_frame;

// Lies under the LOCALAPPDATA value the constructor sets; replacing its content with "{}" makes
// start-up fail, which shows the host reads its configuration from here.
constexpr char CONFIG_PATH[] = "/home/user/Tandomar Dedarud/native-host/native-host-config.json";
// Both are 32 characters; the hello-ack must echo CHALLENGE back next to the agent's own
// challenge.
const std::string HELLO_ID(32, '1');
const std::string CHALLENGE(32, '2');
// FakeRandomSource counts up from 0xa0.
const std::string AGENT_CHALLENGE = "a0a1a2a3a4a5a6a7a8a9aaabacadaeaf";

// The extension id can be swapped so that a hello for another extension can be sent, which the
// host answers with nothing and ends fatally.
std::string hello(std::string_view extension_id = testing::EXTENSION_ID) {
  return encode_frame(R"({"v":1,"type":"hello","requestId":")" + HELLO_ID +
                      R"(","extensionOrigin":"chrome-extension://)" + std::string(extension_id) +
                      R"(","trustedWebOrigin":")" + std::string(TRUSTED_WEB_ORIGIN) +
                      R"(","extensionChallenge":")" + CHALLENGE + R"("})");
}

// Must come after hello and carry the hello's request id; only then does the host send ready.
std::string challenge_ack() {
  return encode_frame(R"({"v":1,"type":"challenge-ack","requestId":")" + HELLO_ID +
                      R"(","agentChallenge":")" + AGENT_CHALLENGE + R"("})");
}

// The body is spliced in as raw JSON, not quoted, so callers pass an object literal; a request id
// that is not 32 characters gets an error reply without ending the process.
std::string command(const std::string& request_id, const std::string& body) {
  return encode_frame(R"({"v":1,"type":"command","requestId":")" + request_id +
                      R"(","agentChallenge":")" + AGENT_CHALLENGE + R"(","command":)" + body + "}");
}

// Runs the host over the given standard input until it ends by itself.
class NativeHostTest : public ::testing::Test {
 protected:
  // The wall clock starts at an arbitrary fixed time; tests that start sessions move it to
  // TICKET_NOW_MS first.
  NativeHostTest() {
    fakes_.environment.variables["LOCALAPPDATA"] = "/home/user";
    fakes_.files.files[CONFIG_PATH] = testing::valid_config_json();
    fakes_.wall_clock.set_unix_milliseconds(1'800'000'000'000);
  }

  // Indicator threads still running use the desktop: let them end first.
  ~NativeHostTest() override {
    desktop_.indicators.close_all();
    fakes_.threads.join_all();
  }

  // Returns the host's exit status; the arguments default to just the caller origin.
  int run(std::string input,
          const std::vector<std::string>& arguments = {std::string(testing::CALLER_ORIGIN)}) {
    // Joining first keeps the previous run's reader thread from reading the input about to be
    // replaced.
    fakes_.threads.join_all();  // the last run's reader may still be reading
    fakes_.standard_input = testing::ScriptedInput(std::move(input));
    // Resetting the counter to 0xA0 makes every run's agent challenge equal AGENT_CHALLENGE.
    fakes_.random.next = 0xA0;
    os::ProcessServices services = fakes_.services();
    os::DesktopServices desktop = desktop_.services();
    return run_native_host(services, desktop, arguments);
  }

  // Covers everything written since the output was last cleared, not just the last run.
  std::vector<std::string> replies() const {
    return testing::split_native_frames(fakes_.standard_output.written);
  }

  testing::FakeProcessServices fakes_;
  testing::FakeDesktop desktop_;
};

TEST_F(NativeHostTest, InputClosedAtOnceIsAnOrderlyEndWithoutOutput) {
  EXPECT_EQ(run(""), EXIT_ORDERLY);
  EXPECT_TRUE(fakes_.standard_output.written.empty());
}

// Standard output stays empty for all three, so each failure comes before the hello is answered.
TEST_F(NativeHostTest, StartUpFailuresEndBeforeReadingAnything) {
  EXPECT_EQ(run(hello(), {}), EXIT_FATAL) << "no caller origin";
  EXPECT_EQ(run(hello(), {"chrome-extension://" + std::string(testing::EXTENSION_ID)}), EXIT_FATAL);
  fakes_.files.files[CONFIG_PATH] = "{}";
  EXPECT_EQ(run(hello()), EXIT_FATAL) << "bad configuration";
  EXPECT_TRUE(fakes_.standard_output.written.empty());
}

TEST_F(NativeHostTest, ExtraArgumentsAfterTheOriginAreIgnored) {
  EXPECT_EQ(run(hello() + challenge_ack(),
                {std::string(testing::CALLER_ORIGIN), "--parent-window=0", "extra"}),
            EXIT_ORDERLY);
  // The two replies are hello-ack and ready; the extra arguments changed nothing.
  EXPECT_EQ(replies().size(), 2u);
}

TEST_F(NativeHostTest, AnswersTheHandshakeAndEveryCommandInOrder) {
  const std::string input =
      hello() + challenge_ack() + command(std::string(32, 'a'), R"({"type":"status"})") +
      command("bad", R"({"type":"stop"})") +
      command(std::string(32, 'b'), R"({"padding":[1e400],"type":"diagnostics"})");
  // A request id of "bad" is answered with an error and later commands are still answered, and an
  // unknown padding member holding an out-of-range number is accepted on diagnostics.
  EXPECT_EQ(run(input), EXIT_ORDERLY);
  const std::vector<std::string> frames = replies();
  ASSERT_EQ(frames.size(), 5u);
  EXPECT_EQ(frames[0], R"({"v":1,"type":"hello-ack","requestId":")" + HELLO_ID +
                           R"(","extensionChallenge":")" + CHALLENGE + R"(","agentChallenge":")" +
                           AGENT_CHALLENGE + R"(","origin":")" + std::string(TRUSTED_WEB_ORIGIN) +
                           R"("})");
  EXPECT_EQ(frames[1], R"({"v":1,"type":"ready","requestId":")" + HELLO_ID +
                           R"(","agentChallenge":")" + AGENT_CHALLENGE + R"("})");
  EXPECT_NE(frames[2].find(R"("ok":true,"status":{"connected":false)"), std::string::npos);
  EXPECT_EQ(frames[3], R"({"v":1,"type":"response","requestId":"bad","ok":false,)"
                       R"("error":"The request identifier is invalid or replayed."})");
  // Comparison starts at "ok" to skip the request ids, which differ between the two replies.
  EXPECT_EQ(frames[4].substr(frames[4].find("\"ok\"")), frames[2].substr(frames[2].find("\"ok\"")))
      << "diagnostics reports the same snapshot as status";
}

TEST_F(NativeHostTest, ProtocolViolationsEndTheProcessWithoutAReply) {
  struct Case {
    const char* label;
    std::string input;
    // How many replies precede the fatal end: 2 means hello-ack and ready went out before the
    // violation.
    std::size_t replies_before_the_end;
  };
  std::string wrong_challenge = command(std::string(32, 'a'), R"({"type":"status"})");
  // Index 31 is the challenge's last character, so its 'f' becomes 'e' and only that one character
  // differs.
  wrong_challenge[wrong_challenge.find(AGENT_CHALLENGE) + 31] = 'e';
  const Case cases[] = {
      {"command before hello", command(std::string(32, 'a'), R"({"type":"status"})"), 0},
      {"hello for another extension", hello("ponmlkjihgfedcbaponmlkjihgfedcba"), 0},
      {"second hello", hello() + hello(), 1},
      {"hello after ready", hello() + challenge_ack() + hello(), 2},
      {"challenge-ack after ready", hello() + challenge_ack() + challenge_ack(), 2},
      {"agent challenge one character off", hello() + challenge_ack() + wrong_challenge, 2},
      {"unknown member",
       hello() + challenge_ack() +
           command(std::string(32, 'a'), R"({"type":"pause","paused":true,"x":1})"),
       2},
      {"frame of length 0", hello() + std::string(4, '\0'), 1},
      {"input ends inside a frame", hello() + hello().substr(0, 10), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Cleared per case so that replies() counts only this case's output.
    fakes_.standard_output.written.clear();
    EXPECT_EQ(run(c.input), EXIT_FATAL);
    EXPECT_EQ(replies().size(), c.replies_before_the_end);
  }
}

TEST_F(NativeHostTest, AFailedWriteIsFatal) {
  fakes_.standard_output.fails = true;
  EXPECT_EQ(run(hello() + challenge_ack()), EXIT_FATAL);
}

// The agent challenge needs random bytes, so the host fails before it can answer the hello.
TEST_F(NativeHostTest, RandomFailureIsFatal) {
  fakes_.random.fails = true;
  EXPECT_EQ(run(hello()), EXIT_FATAL);
  EXPECT_TRUE(fakes_.standard_output.written.empty());
}

// However the connection ends, a running session ends with it: its input is
// let go and its indicator closed before the host returns.
TEST_F(NativeHostTest, EveryEndOfTheConnectionEndsTheSession) {
  struct Case {
    const char* label;
    std::string after_start;
    // With 3, the hello-ack, ready and session-start replies are written and the status reply
    // fails; SIZE_MAX never fails.
    std::size_t writes_before_failing;
    int status;
  };
  const Case cases[] = {
      {"end of input", command(std::string(32, 'b'), R"({"type":"status"})"), SIZE_MAX,
       EXIT_ORDERLY},
      {"a frame of length 0", std::string(4, '\0'), SIZE_MAX, EXIT_FATAL},
      {"a second hello", hello(), SIZE_MAX, EXIT_FATAL},
      {"a reply that cannot be written", command(std::string(32, 'b'), R"({"type":"status"})"), 3,
       EXIT_FATAL},
  };
  const std::string start =
      hello() + challenge_ack() +
      command(std::string(32, 'a'),
              testing::session_start_json(testing::valid_session_start_request()));
  // The session-start ticket is accepted only at this time.
  fakes_.wall_clock.set_unix_milliseconds(testing::TICKET_NOW_MS);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    desktop_.consent.answers = {testing::ANSWER_YES};
    fakes_.standard_output = {};
    fakes_.standard_output.writes_before_failing = c.writes_before_failing;
    // Counting earlier posts lets the check see only this run's, which must be exactly one close
    // message to the newest window.
    const std::size_t posted_before = desktop_.indicators.posted().size();

    EXPECT_EQ(run(start + c.after_start), c.status);
    const std::vector<std::string> frames = replies();
    ASSERT_GE(frames.size(), 3u);
    // frames[2] answers the session start and must show a connected session before the connection
    // ends.
    EXPECT_NE(frames[2].find(R"("ok":true,"status":{"connected":true)"), std::string::npos)
        << frames[2];
    const std::vector<os::WindowHandle> windows = desktop_.indicators.opened();
    const auto posted = desktop_.indicators.posted();
    EXPECT_EQ(
        std::vector(posted.begin() + static_cast<std::ptrdiff_t>(posted_before), posted.end()),
        (std::vector<testing::FakeIndicatorWindows::PostedMessage>{
            {windows.back(), os::WM_INDICATOR_CLOSE, false}}));
  }
}

// Standard output that another thread may wait on, frame by frame.
class WatchedOutput final : public os::ByteOutput {
 public:
  Result<void, os::OsError> write_all(std::string_view bytes) override {
    {
      std::lock_guard lock(mutex_);
      written_.append(bytes);
    }
    // Waiters are woken after the lock is released, and each re-checks its own frame count.
    grew_.notify_all();
    return {};
  }
  Result<void, os::OsError> flush() override { return {}; }

  // Waits (a safety limit only) until `count` frames are written.
  bool wait_for_frames(std::size_t count) {
    std::unique_lock lock(mutex_);
    // The predicate re-splits all output on every wake; a false return means 30 seconds passed
    // without enough frames.
    return grew_.wait_for(lock, std::chrono::seconds(30),
                          [&] { return testing::split_native_frames(written_).size() >= count; });
  }
  std::vector<std::string> frames() {
    std::lock_guard lock(mutex_);
    return testing::split_native_frames(written_);
  }

 private:
  std::mutex mutex_;
  std::condition_variable grew_;
  std::string written_;
};

// What the local user does, or any program does to the indicator, while the
// host waits for the next message takes effect before that message: the
// main loop wakes for it and applies it first.
TEST_F(NativeHostTest, LocalChangesWinOverTheControlMessageAfterThem) {
  using testing::FakeIndicatorWindows;
  const std::string start =
      hello() + challenge_ack() +
      command(std::string(32, 'a'),
              testing::session_start_json(testing::valid_session_start_request()));
  const std::string pointer =
      command(std::string(32, 'b'), R"({"type":"control","sessionId":")" +
                                        std::string(testing::SESSION_ID) +
                                        R"(","control":{"type":"pointer","v":1,"seq":1,)"
                                        R"("x":0.5,"y":0.5,"buttons":1}})");
  const struct {
    const char* label;
    std::function<void(FakeIndicatorWindows&, os::WindowHandle)> change;
    const char* answer;
  } cases[] = {
      {"the local user stops",
       [](auto& windows, auto window) { windows.play(window, IndicatorEvent::Stop); },
       "No locally approved session is active."},
      {"another program closes the indicator",
       [](auto& windows, auto window) { windows.close_silently(window); },
       "No locally approved session is active."},
      {"another program hides the indicator",
       [](auto& windows, auto window) { windows.hide(window); },
       "No locally approved session is active."},
      {"the local user pauses",
       [](auto& windows, auto window) { windows.play(window, IndicatorEvent::Pause); },
       "Windows rejected the input event; input was paused and released."},
      {"the local user moves their mouse",
       [](auto& windows, auto window) { windows.play(window, IndicatorEvent::LocalInput); },
       "Local input has priority; remote input was held back."},
  };
  fakes_.wall_clock.set_unix_milliseconds(testing::TICKET_NOW_MS);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    desktop_.consent.answers = {testing::ANSWER_YES};
    // A fresh output per case, so frame numbers restart at 0.
    WatchedOutput output;
    const std::size_t sent_before = desktop_.input.records.size();
    const std::size_t windows_before = desktop_.indicators.opened().size();
    fakes_.threads.join_all();
    fakes_.standard_input = testing::ScriptedInput(start + pointer);
    // The reader stops right after the start frames, before the pointer frame is read.
    fakes_.standard_input.pause_at = start.size();
    // On the reader thread, once the session has started and the main loop
    // waits for more, and before the control message is read: the change
    // is made first.
    fakes_.standard_input.at_pause = [&] {
      // Three frames: hello-ack, ready and the session-start reply, so the session is running.
      ASSERT_TRUE(output.wait_for_frames(3));
      // The short sleep gives the main loop time to enter its wait for the next message.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));  // into the wait
      ASSERT_TRUE(desktop_.indicators.wait_for_windows(windows_before + 1));
      const os::WindowHandle window = desktop_.indicators.opened().back();
      c.change(desktop_.indicators, window);
      // Waiting until the change is handled keeps the pointer frame from being read before it.
      desktop_.indicators.wait_until_handled(window);
    };
    fakes_.random.next = 0xA0;
    os::ProcessServices fakes = fakes_.services();
    os::ProcessServices services{
        fakes.wall_clock, fakes.monotonic_clock, fakes.random, fakes.environment,
        fakes.files,      fakes.standard_input,  output,       fakes.threads};
    os::DesktopServices desktop = desktop_.services();
    EXPECT_EQ(run_native_host(services, desktop, {std::string(testing::CALLER_ORIGIN)}),
              EXIT_ORDERLY);
    const std::vector<std::string> frames = output.frames();
    // The fourth frame answers the pointer command and must carry the reason it was not injected.
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_NE(frames[3].find(c.answer), std::string::npos) << frames[3];
    // Compared with the count before this case, since the injection record is shared across cases.
    EXPECT_EQ(desktop_.input.records.size(), sent_before) << "nothing was injected";
  }
}

using NativeHostDeathTest = NativeHostTest;

TEST_F(NativeHostDeathTest, NoReaderThreadEndsTheProcessAbnormally) {
  // The threadsafe style re-runs the test binary for the dying child instead of forking the
  // current process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // With thread creation refused, the reader thread cannot start and the process must abort with
  // this message.
  fakes_.threads.refuses = true;
  EXPECT_DEATH(run(""), "failed to spawn thread");
}

}  // namespace
}  // namespace tandomar::native_host
