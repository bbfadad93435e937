// Drives the real host program through its standard streams, the way a
// browser does: the Linux build directly, or the Windows build under Wine.
// ctest runs this program once for each build.

#include "browser_peer/host_process.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include "host_files/host_files.h"
#include "native_host/host_paths.h"
#include "native_host/trusted_web_origin.h"
#include "support/command_line_option.h"
#include "support/host_fixtures.h"
#include "support/temporary_folder.h"
#include "support/ticket_fixtures.h"
#include "ticket_issuer/ticket_builder.h"

namespace tandomar {
namespace {

using browser_peer::HostProcess;
using namespace std::chrono_literals;

constexpr auto REPLY_TIMEOUT = 60s;  // Wine can be slow on a loaded machine
const std::string HELLO_ID = "00112233445566778899aabbccddeeff";
const std::string EXTENSION_CHALLENGE = "ffeeddccbbaa99887766554433221100";

// The host program this run drives, from the command line:
//   --host=PROGRAM [--wine-harness=SCRIPT --wine-state=FOLDER]
//   [--ticket-tool=PROGRAM] [--session-host=PROGRAM]
struct HostUnderTest {
  std::string program;
  std::string wine_harness;  // empty: run the program directly
  std::string wine_state;
  std::string ticket_tool;  // the Linux build of tandomar-ticket
  // The Linux host on a desktop of test doubles, which runs whole sessions
  // and says on standard error what input it left held.
  std::string session_host;
};

HostUnderTest& host_under_test() {
  static HostUnderTest host;
  return host;
}

std::string json_text(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string hello_payload() {
  return R"({"v":1,"type":"hello","requestId":")" + HELLO_ID +
         R"(","extensionOrigin":"chrome-extension://)" + std::string(testing::EXTENSION_ID) +
         R"(","trustedWebOrigin":)" + json_text(native_host::TRUSTED_WEB_ORIGIN) +
         R"(,"extensionChallenge":")" + EXTENSION_CHALLENGE + R"("})";
}

std::string status_json(bool connected = false) {
  return R"({"connected":)" + std::string(connected ? "true" : "false") +
         R"(,"paused":false,"agentVersion":"1.0.0","deviceName":"Front desk PC",)"
         R"("activeSessionId":null,"activeSite":null,"sessionMode":null,"grantedPermissions":[],)"
         R"("devices":[{"id":"6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b","name":"Front desk PC"}]})";
}

std::string success(const std::string& request_id) {
  return R"({"v":1,"type":"response","requestId":")" + request_id + R"(","ok":true,"status":)" +
         status_json() + "}";
}

std::string failure(const std::string& request_id, const std::string& error) {
  return R"({"v":1,"type":"response","requestId":")" + request_id + R"(","ok":false,"error":")" +
         error + R"("})";
}

class HostProcessTest : public ::testing::Test {
 protected:
  void SetUp() override { write_config(testing::valid_config_json()); }

  void write_config(const std::string& content) {
    host_files::write_host_config(local_app_data_, content);
  }

  std::unique_ptr<HostProcess> start(const std::vector<std::string>& arguments = {
                                         std::string(testing::CALLER_ORIGIN)}) {
    return launch(local_app_data_.string(), arguments);
  }

  // Starts the host under test with LOCALAPPDATA set to the given folder,
  // or unset.
  static std::unique_ptr<HostProcess> launch(const std::optional<std::string>& local_app_data,
                                             const std::vector<std::string>& arguments) {
    const HostUnderTest& host = host_under_test();
    EXPECT_FALSE(host.program.empty()) << "usage: host_process_tests --host=PROGRAM "
                                          "[--wine-harness=SCRIPT --wine-state=FOLDER]";
    const browser_peer::LaunchCommand command =
        host.wine_harness.empty()
            ? browser_peer::linux_host(host.program, local_app_data, arguments)
            : browser_peer::wine_host(host.wine_harness, host.wine_state, host.program,
                                      local_app_data, arguments);
    std::unique_ptr<HostProcess> process = HostProcess::start(command);
    EXPECT_NE(process, nullptr) << "could not start " << host.program;
    return process;
  }

  // Writes one frame, whole or, for a writer that dribbles, one byte at a
  // time with a pause after each, so that the host reads them one by one.
  bool send(HostProcess& host, std::string_view payload) const {
    const std::string frame = browser_peer::encode_frame(payload);
    if (!dribble_) return host.send_bytes(frame);
    for (const char byte : frame) {
      if (!host.send_bytes(std::string_view(&byte, 1))) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  // Runs the handshake and returns the agent challenge.
  std::string handshake(HostProcess& host) {
    EXPECT_TRUE(send(host, hello_payload()));
    const std::optional<std::string> ack = host.receive_frame(REPLY_TIMEOUT);
    EXPECT_TRUE(ack);
    if (!ack) return "";
    const std::regex expected(R"(\{"v":1,"type":"hello-ack","requestId":")" + HELLO_ID +
                              R"(","extensionChallenge":")" + EXTENSION_CHALLENGE +
                              R"re(","agentChallenge":"([0-9a-f]{32})","origin":)re" +
                              json_text(native_host::TRUSTED_WEB_ORIGIN) + R"(\})");
    std::smatch match;
    EXPECT_TRUE(std::regex_match(*ack, match, expected)) << *ack;
    if (match.size() < 2) return "";
    std::string challenge = match[1];
    EXPECT_TRUE(send(host, R"({"v":1,"type":"challenge-ack","requestId":")" + HELLO_ID +
                               R"(","agentChallenge":")" + challenge + R"("})"));
    EXPECT_EQ(host.receive_frame(REPLY_TIMEOUT), R"({"v":1,"type":"ready","requestId":")" +
                                                     HELLO_ID + R"(","agentChallenge":")" +
                                                     challenge + R"("})");
    return challenge;
  }

  static std::string command(const std::string& challenge, const std::string& request_id,
                             const std::string& body) {
    return R"({"v":1,"type":"command","requestId":")" + request_id + R"(","agentChallenge":")" +
           challenge + R"(","command":)" + body + "}";
  }

  // Sends one command and returns the reply.
  std::string ask(HostProcess& host, const std::string& challenge, const std::string& request_id,
                  const std::string& body) const {
    EXPECT_TRUE(send(host, command(challenge, request_id, body)));
    return host.receive_frame(REPLY_TIMEOUT).value_or("<no reply>");
  }

  // Asks one host for each session-start in turn and expects its answer;
  // on the Linux build, a verified ticket's last (no desktop to bound input
  // to: under Wine the consent dialog would open, which the desktop tests
  // answer); then a silent exit.
  void expect_verdicts(
      std::vector<std::pair<native_protocol::SessionStartCommand, std::string>> cases) {
    const auto host = start();
    const std::string challenge = handshake(*host);
    if (host_under_test().wine_harness.empty()) {
      cases.emplace_back(testing::current_session_start(), "Windows display enumeration failed.");
    }
    char id = 'a';
    for (const auto& [request, text] : cases) {
      const std::string request_id(32, id++);
      EXPECT_EQ(ask(*host, challenge, request_id, testing::session_start_json(request)),
                failure(request_id, text));
    }
    expect_silent_exit(*host, 0);
  }

  // Closes the input and expects the given exit status with nothing more on
  // standard output and nothing at all on standard error.
  static void expect_silent_exit(HostProcess& host, int status) {
    host.close_input();
    EXPECT_EQ(host.wait_for_exit(REPLY_TIMEOUT), status);
    EXPECT_EQ(host.unread_output(), "");
    EXPECT_EQ(host.error_output(), "");
  }

  // The host on a desktop of doubles, for whole sessions. Under
  // AddressSanitizer freed memory waits in a quarantine of up to 256 MiB,
  // which would hide the host's own use of memory; it gets a small one.
  std::unique_ptr<HostProcess> start_session_host() {
    browser_peer::LaunchCommand command =
        browser_peer::linux_host(host_under_test().session_host, local_app_data_.string(),
                                 {std::string(testing::CALLER_ORIGIN)});
    const char* sanitizer_options = std::getenv("ASAN_OPTIONS");
    command.environment.emplace_back(
        "ASAN_OPTIONS",
        (sanitizer_options ? std::string(sanitizer_options) + ":" : "") + "quarantine_size_mb=4");
    auto host = HostProcess::start(command);
    EXPECT_NE(host, nullptr) << "could not start " << host_under_test().session_host;
    return host;
  }

  // Starts a session that may use pointer and keyboard and holds Ctrl+A and
  // the left button down in it.
  void hold_input(HostProcess& host, const std::string& challenge) {
    const std::string started = ask(host, challenge, std::string(32, '1'),
                                    testing::session_start_json(testing::current_session_start(
                                        {native_protocol::PermissionName::ViewScreen,
                                         native_protocol::PermissionName::SendPointer,
                                         native_protocol::PermissionName::SendKeyboard})));
    ASSERT_NE(started.find(R"("ok":true,"status":{"connected":true)"), std::string::npos)
        << started;
    for (const auto& [request_id, message] :
         {std::pair{
              std::string(32, '2'),
              R"({"type":"key-transition","v":1,"seq":1,"code":"KeyA","down":true,"modifiers":2})"},
          std::pair{std::string(32, '3'),
                    R"({"type":"pointer","v":1,"seq":2,"x":0.5,"y":0.5,"buttons":1})"}}) {
      const std::string reply = ask(host, challenge, request_id, control(message));
      EXPECT_NE(reply.find(R"("ok":true)"), std::string::npos) << reply;
    }
  }

  // The body of a control command for the session of current_session_start.
  static std::string control(const std::string& message) {
    return R"({"type":"control","sessionId":")" + std::string(testing::SESSION_ID) +
           R"(","control":)" + message + "}";
  }

  // Wine reaches Linux folders through Z:, so the folder must be on the
  // Linux side.
  testing::TemporaryFolder local_app_data_folder_{"tandomar-host"};
  const std::filesystem::path& local_app_data_ = local_app_data_folder_.path();
  const std::filesystem::path config_file_ =
      host_files::host_file(local_app_data_, native_host::HOST_CONFIG_RELATIVE_PATH);
  bool dribble_ = false;
};

// The desktop-doubles host says on standard error, as it exits, what input
// it left held.
constexpr char NOTHING_HELD[] = "held input: none\n";

TEST_F(HostProcessTest, InputClosedBeforeAnyByteEndsWithStatusZero) {
  const auto host = start();
  expect_silent_exit(*host, 0);
}

TEST_F(HostProcessTest, StartUpFailuresEndWithStatusOneAndNoOutput) {
  const std::string origin(testing::CALLER_ORIGIN);
  struct Case {
    const char* label;
    std::optional<std::string> config;  // nullopt: no file; "/": a folder
    bool local_app_data_set;
    std::vector<std::string> arguments;
  };
  std::string unknown_member = testing::valid_config_json();
  unknown_member.insert(unknown_member.size() - 1, R"(,"extra":1)");
  const Case cases[] = {
      {"LOCALAPPDATA unset", testing::valid_config_json(), false, {origin}},
      {"no configuration file", std::nullopt, true, {origin}},
      {"a folder in place of the file", "/", true, {origin}},
      {"empty configuration", "", true, {origin}},
      {"unknown configuration member", unknown_member, true, {origin}},
      {"an empty list of trusted ticket keys",
       testing::config_json_with_trusted_keys("[]"),
       true,
       {origin}},
      {"no caller origin", testing::valid_config_json(), true, {}},
      {"origin without its final slash",
       testing::valid_config_json(),
       true,
       {origin.substr(0, origin.size() - 1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove(config_file_);
    if (c.config == "/") {
      std::filesystem::create_directory(config_file_);
    } else if (c.config) {
      write_config(*c.config);
    }
    const auto host = launch(
        c.local_app_data_set ? std::optional(local_app_data_.string()) : std::nullopt, c.arguments);
    host->send_frame(hello_payload());
    expect_silent_exit(*host, 1);
  }
}

// An empty or relative LOCALAPPDATA names no folder, even where the folder
// the host starts in holds a valid configuration below that name. The Linux
// host only: the Wine harness hands Windows an absolute folder.
TEST_F(HostProcessTest, AnEmptyOrRelativeLocalAppDataCountsAsUnset) {
  if (!host_under_test().wine_harness.empty()) {
    GTEST_SKIP() << "LOCALAPPDATA passes Wine as absolute";
  }
  const std::filesystem::path below = local_app_data_ / "relative";
  host_files::write_host_config(below, testing::valid_config_json());
  struct Case {
    std::string local_app_data;
    int status;
  };
  const Case cases[] = {{"", 1}, {"relative", 1}, {"./relative", 1}, {below.string(), 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("LOCALAPPDATA=\"" + c.local_app_data + "\"");
    browser_peer::LaunchCommand command =
        browser_peer::linux_host(std::filesystem::absolute(host_under_test().program).string(),
                                 c.local_app_data, {std::string(testing::CALLER_ORIGIN)});
    command.working_folder = local_app_data_.string();
    const auto host = HostProcess::start(command);
    ASSERT_NE(host, nullptr);
    host->send_frame(hello_payload());
    if (c.status == 0) {
      EXPECT_TRUE(host->receive_frame(REPLY_TIMEOUT)) << "the hello is answered";
    }
    expect_silent_exit(*host, c.status);
  }
}

// A writer that sends one byte at a time is answered exactly as one that
// sends whole frames (the Linux host only: the pace means little through
// Wine).
TEST_F(HostProcessTest, AnswersHandshakeAndCommandsByteForByte) {
  for (const bool dribble : {false, true}) {
    if (dribble && !host_under_test().wine_harness.empty()) continue;
    SCOPED_TRACE(dribble ? "one byte at a time" : "whole frames");
    dribble_ = dribble;
    const auto host = start({std::string(testing::CALLER_ORIGIN), "--extra", "arguments"});
    const std::string challenge = handshake(*host);
    const std::string id_a(32, 'a'), id_b(32, 'b'), id_c(32, 'c'), id_d(32, 'd');
    EXPECT_EQ(ask(*host, challenge, id_a, R"({"type":"status"})"), success(id_a));
    EXPECT_EQ(ask(*host, challenge, id_b, R"({"ignored":[1e400,{"x":null}],"type":"diagnostics"})"),
              success(id_b));
    EXPECT_EQ(ask(*host, challenge, id_a, R"({"type":"status"})"),
              failure(id_a, "The request identifier is invalid or replayed."));
    EXPECT_EQ(ask(*host, challenge, "Z", R"({"type":"stop"})"),
              failure("Z", "The request identifier is invalid or replayed."));
    EXPECT_EQ(ask(*host, challenge, id_c, R"({"type":"pause","paused":true})"),
              failure(id_c, "No locally approved session is active."));
    EXPECT_EQ(ask(*host, challenge, id_d, R"({"type":"session-stop","sessionId":"x"})"),
              success(id_d));
    expect_silent_exit(*host, 0);
  }
}

TEST_F(HostProcessTest, ControlIsMeasuredBeforeTheSessionIsLookedFor) {
  const auto host = start();
  const std::string challenge = handshake(*host);
  const std::string control_prefix =
      R"({"type":"control","sessionId":")" + std::string(testing::SESSION_ID) + R"(","control":)";
  EXPECT_EQ(
      ask(*host, challenge, std::string(32, '1'),
          control_prefix + R"({"type":"pointer","v":1,"seq":1,"x":0.5,"y":0.5,"buttons":0}})"),
      failure(std::string(32, '1'), "No locally approved session is active."));
  const std::string long_code(2100, 'K');
  EXPECT_EQ(ask(*host, challenge, std::string(32, '2'),
                control_prefix + R"({"type":"key-transition","v":1,"seq":1,"code":")" + long_code +
                    R"(","down":true,"modifiers":0}})"),
            failure(std::string(32, '2'), "The control message exceeds its size limit."));
  expect_silent_exit(*host, 0);
}

TEST_F(HostProcessTest, AcceptsAFrameOfExactly32768Bytes) {
  const auto host = start();
  const std::string challenge = handshake(*host);
  std::string payload = command(challenge, std::string(32, 'e'), R"({"type":"status","pad":""})");
  payload.insert(payload.size() - 3, 32768 - payload.size(), ' ');
  ASSERT_EQ(payload.size(), 32768u);
  ASSERT_TRUE(host->send_frame(payload));
  EXPECT_EQ(host->receive_frame(REPLY_TIMEOUT), success(std::string(32, 'e')));
  expect_silent_exit(*host, 0);
}

TEST_F(HostProcessTest, FatalErrorsAfterTheHandshakeWriteNothing) {
  struct Case {
    const char* label;
    std::string bytes;  // sent after the handshake, with the challenge as "@"
  };
  const std::string status_command = R"({"v":1,"type":"command","requestId":")" +
                                     std::string(32, 'f') +
                                     R"(","agentChallenge":"@",)"
                                     R"("command":{"type":"status"}})";
  std::string oversized = status_command;
  oversized.insert(oversized.size() - 2, R"(,"pad":")" + std::string(32769, 'p') + "\"");
  const Case cases[] = {
      {"unknown member",
       browser_peer::encode_frame(
           R"({"v":1,"type":"command","requestId":")" + std::string(32, 'f') +
           R"(","agentChallenge":"@","command":{"type":"pause","paused":true,"x":1}})")},
      {"length 0", std::string(4, '\0')},
      {"length 32769", browser_peer::encode_frame(oversized).substr(0, 4)},
      {"a second hello", browser_peer::encode_frame(hello_payload())},
      {"not JSON", browser_peer::encode_frame("status please")},
      {"input ends inside the length", std::string(2, '\x10')},
      {"input ends inside the payload", browser_peer::encode_frame(status_command).substr(0, 20)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto host = start();
    const std::string challenge = handshake(*host);
    std::string bytes = c.bytes;
    if (const std::size_t at = bytes.find("\"@\""); at != std::string::npos) {
      bytes = browser_peer::encode_frame(
          std::string(bytes.substr(4)).replace(at - 4, 3, json_text(challenge)));
    }
    host->send_bytes(bytes);
    expect_silent_exit(*host, 1);
  }
}

TEST_F(HostProcessTest, AClosedStandardOutputIsAFatalErrorNotASignal) {
  const auto host = start();
  host->close_output();
  host->send_frame(hello_payload());
  host->close_input();
  EXPECT_EQ(host->wait_for_exit(REPLY_TIMEOUT), 1);
  EXPECT_EQ(host->error_output(), "");
}

TEST_F(HostProcessTest, WritesTheSessionNotificationBelowLocalAppData) {
  const auto host = start();
  const std::string challenge = handshake(*host);
  const auto now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  const std::string expires_at = std::to_string(now_ms + 120'000);
  const std::string request_id(32, '7');
  EXPECT_EQ(
      ask(*host, challenge, request_id,
          R"({"type":"session-notification","sessionId":")" + std::string(testing::SESSION_ID) +
              R"(","requesterName":"Ann \"Ops\"","expiresAt":)" + expires_at + "}"),
      success(request_id));
  expect_silent_exit(*host, 0);

  std::ifstream file(
      host_files::host_file(local_app_data_, native_host::SESSION_NOTIFICATION_RELATIVE_PATH),
      std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  const std::regex expected(R"(\{"schemaVersion":1,"sessionId":")" +
                            std::string(testing::SESSION_ID) +
                            R"(","requesterName":"Ann \\"Ops\\"","expiresAt":)" + expires_at +
                            R"(,"createdAt":([0-9]+)\})");
  std::smatch match;
  const std::string text = content.str();
  ASSERT_TRUE(std::regex_match(text, match, expected)) << text;
  EXPECT_LE(std::stoll(match[1]) - now_ms, 60'000) << "createdAt is the time of writing";
}

TEST_F(HostProcessTest, SessionStartAnswersTicketVerdictsOnTheWire) {
  const auto changed = [](auto change) {
    native_protocol::SessionStartCommand request = testing::current_session_start();
    change(request);
    return request;
  };
  expect_verdicts({
      {changed([](auto& r) { r.requester_name = "   "; }),
       "The native session request is invalid or expired."},
      {changed([](auto& r) { r.signed_ticket.back() ^= 1; }),
       "The signed session ticket or verification key is invalid or expired."},
      // The decoder meets a string that is not UTF-8; the host still
      // writes nothing on standard error.
      {testing::current_session_start(
           {native_protocol::PermissionName::ViewScreen,
            native_protocol::PermissionName::SendPointer},
           [](std::string& ticket) { ticket[ticket.find("primary")] = '\xFF'; }),
       "The signed session ticket or verification key is invalid or expired."},
      {changed([](auto& r) { r.ticket_key.public_key.pop_back(); }),
       "The signed session ticket or verification key is invalid or expired."},
      {changed([](auto& r) { r.permissions.pop_back(); }),
       "The page permissions do not match the signed ticket."},
  });
}

// A host that pins the service's key answers a ticket from any other key
// with the ticket sentence, and the local user never sees a dialog: under
// Wine one would leave the request unanswered.
TEST_F(HostProcessTest, APinnedHostRefusesTicketsFromOtherKeysWithoutADialog) {
  write_config(testing::pinned_config_json());
  const auto signed_by = [](std::string_view key_id) {
    return testing::current_session_start(
        {native_protocol::PermissionName::ViewScreen, native_protocol::PermissionName::SendPointer},
        [](std::string&) {}, testing::stranger_signing_key(), key_id);
  };
  expect_verdicts({
      {signed_by("intruder-1"),
       "The signed session ticket or verification key is invalid or expired."},
      {signed_by(testing::TICKET_KEY_ID),
       "The signed session ticket or verification key is invalid or expired."},
  });
}

// However the browser's side goes away mid-session, the host ends the
// session on its way out: nothing it pressed stays down. The Linux host on a
// desktop of doubles only.
TEST_F(HostProcessTest, LosingTheBrowserMidSessionReleasesAllInput) {
  if (host_under_test().session_host.empty()) {
    GTEST_SKIP() << "needs --session-host";
  }
  const std::string status = R"({"type":"status"})";
  struct Case {
    const char* label;
    void (*go_away)(HostProcess& host, const std::string& status_frame);
  };
  const Case cases[] = {
      {"the reader closes standard output",
       [](HostProcess& host, const std::string& status_frame) {
         host.close_output();
         host.send_bytes(status_frame);  // its reply cannot be written
       }},
      {"standard input ends inside a frame",
       [](HostProcess& host, const std::string& status_frame) {
         host.send_bytes(status_frame.substr(0, 10));
         host.close_input();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto host = start_session_host();
    const std::string challenge = handshake(*host);
    hold_input(*host, challenge);
    c.go_away(*host, browser_peer::encode_frame(command(challenge, std::string(32, '4'), status)));
    EXPECT_EQ(host->wait_for_exit(REPLY_TIMEOUT), 1) << "a fatal end, not a signal";
    EXPECT_EQ(host->unread_output(), "");
    EXPECT_EQ(host->error_output(), NOTHING_HELD);
  }
}

// A flood of control messages is answered message by message: the rate
// limit refuses most of them, the host goes on serving, and its memory does
// not grow with their number. A leak check, not a measure of speed.
TEST_F(HostProcessTest, AFloodOfControlMessagesIsRateLimitedAndLeavesNoTrace) {
  if (host_under_test().session_host.empty()) {
    GTEST_SKIP() << "needs --session-host";
  }
  constexpr int FLOOD = 100'000;
  constexpr int BATCH = 200;  // the replies of a batch fit in the pipe
  // What the flood may add to the host's peak memory: a few MiB are spent on
  // caches (more under AddressSanitizer), while keeping a few hundred bytes
  // of each message would cost tens of MiB.
  constexpr std::size_t MEMORY_GROWTH_BOUND = 32u << 20;
  const auto host = start_session_host();
  const std::string challenge = handshake(*host);
  hold_input(*host, challenge);
  const std::optional<std::size_t> peak_before = host->peak_resident_bytes();
  ASSERT_TRUE(peak_before) << "the system does not say how much memory the host uses";
  int rate_limited = 0;
  for (int first = 0; first < FLOOD; first += BATCH) {
    std::string frames;
    for (int i = first; i < first + BATCH; ++i) {
      char request_id[33];
      std::snprintf(request_id, sizeof request_id, "%032x", 0x10000 + i);
      frames += browser_peer::encode_frame(
          command(challenge, request_id,
                  control(R"({"type":"pointer","v":1,"seq":)" + std::to_string(3 + i) +
                          R"(,"x":0.25,"y":0.75,"buttons":1})")));
    }
    ASSERT_TRUE(host->send_bytes(frames));
    for (int i = 0; i < BATCH; ++i) {
      const std::optional<std::string> reply = host->receive_frame(REPLY_TIMEOUT);
      ASSERT_TRUE(reply) << "no reply to message " << first + i;
      if (reply->ends_with(R"("error":"The native control rate limit was reached."})"))
        ++rate_limited;
    }
  }
  EXPECT_GT(rate_limited, 0);
  const std::string after = ask(*host, challenge, std::string(32, '5'), R"({"type":"status"})");
  EXPECT_NE(after.find(R"("ok":true,"status":{"connected":true)"), std::string::npos) << after;
  const std::size_t growth = host->peak_resident_bytes().value_or(SIZE_MAX) - *peak_before;
  EXPECT_LT(growth, MEMORY_GROWTH_BOUND);
  host->close_input();
  EXPECT_EQ(host->wait_for_exit(REPLY_TIMEOUT), 0);
  EXPECT_EQ(host->error_output(), NOTHING_HELD);
}

// What the ticket tool prints is what a session-start request needs, and
// the key it prints is what a host pins to take its tickets. The Linux
// build only: under Wine the verified ticket would open the consent
// dialog, which nobody here answers.
TEST_F(HostProcessTest, TheTicketToolMintsTicketsTheHostVerifies) {
  const std::string tool = host_under_test().ticket_tool;
  ASSERT_FALSE(tool.empty()) << "usage: --ticket-tool=PROGRAM";
  const std::filesystem::path key_file = local_app_data_ / "signing-key";
  const auto key_process = HostProcess::start(
      {{tool, "--print-key", "--key-file", key_file.string(), "--key-id", "demo-key"}, {}});
  ASSERT_NE(key_process, nullptr);
  key_process->close_input();
  ASSERT_EQ(key_process->wait_for_exit(REPLY_TIMEOUT), 0) << key_process->error_output();
  const std::string key_entry = key_process->unread_output();
  EXPECT_TRUE(std::filesystem::exists(key_file)) << "a new key is kept for the tickets";
  write_config(testing::config_json_with_trusted_keys("[" + key_entry + "]"));

  const auto tool_process = HostProcess::start(
      {{tool, "--key-file", key_file.string(), "--key-id", "demo-key", "--requester-device",
        std::string(testing::REQUESTER_DEVICE_ID), "--requester-fingerprint",
        "QEFCQ0RFRkdISUpLTE1OT1BRUlNUVVZXWFlaW1xdXl8", "--target-device",
        std::string(testing::DEVICE_ID), "--target-fingerprint",
        std::string(testing::DEVICE_FINGERPRINT), "--permissions",
        "VIEW_SCREEN,SEND_POINTER,SEND_KEYBOARD", "--entitlement", "remote-control"},
       {}});
  ASSERT_NE(tool_process, nullptr);
  tool_process->close_input();
  ASSERT_EQ(tool_process->wait_for_exit(REPLY_TIMEOUT), 0) << tool_process->error_output();
  const std::optional<ticket_issuer::MintedTicket> minted = ticket_issuer::minted_ticket_from_json(
      nlohmann::ordered_json::parse(tool_process->unread_output()));
  ASSERT_TRUE(minted);
  EXPECT_EQ(nlohmann::json::parse(key_entry),
            (nlohmann::json{{"keyId", "demo-key"}, {"publicKey", minted->ticket_key.public_key}}));
  EXPECT_EQ(minted->ticket_key.algorithm, "Ed25519");
  EXPECT_EQ(minted->ticket_key.encoding, "raw-base64url");
  const native_protocol::SessionStartCommand request = ticket_issuer::session_start_request(
      *minted, "Remote helper",
      {native_protocol::PermissionName::ViewScreen, native_protocol::PermissionName::SendPointer,
       native_protocol::PermissionName::SendKeyboard},
      ticket_issuer::unix_milliseconds_now() + 300'000);

  const auto host = start();
  const std::string challenge = handshake(*host);
  const std::string request_id(32, 'e');
  EXPECT_EQ(ask(*host, challenge, request_id, testing::session_start_json(request)),
            failure(request_id, "Windows display enumeration failed."));
  expect_silent_exit(*host, 0);
}

// Tickets that every host refuses are not minted at all, and a new signing
// key goes with the user's settings, not into the folder the tool runs in.
TEST_F(HostProcessTest, TheTicketToolRefusesWhatEveryHostRefusesAndKeepsKeysOutOfTheTree) {
  const std::string tool = host_under_test().ticket_tool;
  ASSERT_FALSE(tool.empty()) << "usage: --ticket-tool=PROGRAM";
  const std::filesystem::path config_home = local_app_data_ / "config";
  const std::filesystem::path working_folder = local_app_data_ / "tree";
  std::filesystem::create_directories(working_folder);
  const auto run = [&](const std::vector<std::string>& extra) {
    std::vector<std::string> argv = {tool,
                                     "--key-id",
                                     "demo-key",
                                     "--requester-device",
                                     std::string(testing::REQUESTER_DEVICE_ID),
                                     "--requester-fingerprint",
                                     "QEFCQ0RFRkdISUpLTE1OT1BRUlNUVVZXWFlaW1xdXl8",
                                     "--target-device",
                                     std::string(testing::DEVICE_ID),
                                     "--target-fingerprint",
                                     std::string(testing::DEVICE_FINGERPRINT)};
    argv.insert(argv.end(), extra.begin(), extra.end());
    auto process =
        HostProcess::start({argv, {{"XDG_CONFIG_HOME", config_home.string()}}, working_folder});
    process->close_input();
    const std::optional<int> status = process->wait_for_exit(REPLY_TIMEOUT);
    return std::pair(status, process->error_output());
  };
  struct Case {
    std::vector<std::string> extra;
    const char* refusal;
  };
  const Case cases[] = {
      {{"--permissions", "SEND_POINTER"}, "without VIEW_SCREEN or with SEND_GAMEPAD"},
      {{"--permissions", "VIEW_SCREEN,SEND_GAMEPAD"}, "without VIEW_SCREEN or with SEND_GAMEPAD"},
      {{"--permissions", "SEND_POINTER,VIEW_SCREEN"}, "permissions is not a strictly ascending"},
      {{"--lifetime", "121"}, "the lifetime must be 1 to 120 s"},
      {{"--entitlement", "b", "--entitlement", "a"}, "entitlement order is invalid"},
  };
  for (const Case& refused : cases) {
    const auto [status, error_output] = run(refused.extra);
    EXPECT_EQ(status, 2) << refused.refusal;
    EXPECT_NE(error_output.find(refused.refusal), std::string::npos) << error_output;
  }
  EXPECT_FALSE(std::filesystem::exists(config_home)) << "no key is made for a refused ticket";

  const auto [status, error_output] = run({"--permissions", "VIEW_SCREEN,SEND_POINTER"});
  EXPECT_EQ(status, 0) << error_output;
  const std::filesystem::path key_file = config_home / "tandomar-dedarud" / "ticket-issuer.key";
  EXPECT_NE(error_output.find(key_file.string()), std::string::npos) << error_output;
  EXPECT_TRUE(std::filesystem::exists(key_file));
  EXPECT_TRUE(std::filesystem::is_empty(working_folder));
  EXPECT_EQ(std::filesystem::status(key_file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  const auto [late_status, late_warning] = run({"--issued-at", "1000"});
  EXPECT_EQ(late_status, 0);
  EXPECT_NE(late_warning.find("warning: this ticket has already expired"), std::string::npos);
}

}  // namespace
}  // namespace tandomar

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  tandomar::HostUnderTest& host = tandomar::host_under_test();
  for (int i = 1; i < argc; ++i) {
    tandomar::testing::take_option(argv[i], {{"--host=", &host.program},
                                             {"--wine-harness=", &host.wine_harness},
                                             {"--wine-state=", &host.wine_state},
                                             {"--ticket-tool=", &host.ticket_tool},
                                             {"--session-host=", &host.session_host}});
  }
  return RUN_ALL_TESTS();
}
