// Whole remote sessions on the Windows build of the host under Wine: the
// browser's side over the .exe's standard streams, the local user through
// xdotool at the consent dialog and the indicator, and what reaches the
// desktop as the input probe's low-level hooks see it. The probe swallows
// the host's input, so none of it lands on the shared test desktop.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "browser_peer/extension_connection.h"
#include "browser_peer/host_process.h"
#include "common/time_units.h"
#include "desktop_user/desktop_user.h"
#include "desktop_user/indicator_layout.h"
#include "host_files/host_files.h"
#include "native_host/session/local_input_priority.h"
#include "native_host/trusted_web_origin.h"
#include "os/win32_input_constants.h"
#include "support/host_fixtures.h"
#include "support/ticket_fixtures.h"
#include "ticket_issuer/ticket_builder.h"
#include "wine_desktop/input_probe_client.h"
#include "wine_desktop/wine_program.h"

namespace tandomar::wine_desktop {
namespace {

using namespace std::chrono_literals;
using browser_peer::reply_error;
using desktop_user::CONSENT_TITLE;
using desktop_user::INDICATOR_TITLE;
using native_protocol::PermissionName;
using Json = nlohmann::ordered_json;

// Safety limits only: Wine is slow, above all on its first window.
constexpr auto REPLY_LIMIT = 120s;
constexpr auto WINDOW_LIMIT = 60s;
constexpr char INPUT_REJECTED[] =
    "Windows rejected the input event; input was paused and released.";
constexpr char LOCAL_PAUSE_HELD[] = "The local pause state could not be changed.";
constexpr char NO_SESSION[] = "No locally approved session is active.";
constexpr char LOCAL_INPUT_FIRST[] = "Local input has priority; remote input was held back.";
// The host holds remote input back from when its main loop notes the local
// user's input, a little after X saw it.
constexpr auto LOCAL_INPUT_MARGIN = 500ms;

// A session that may use the pointer and the keyboard, with a lease ending
// `lease_ms` after now. Each call's ticket carries `nonce_change` in one
// byte of its nonce, so that two calls within one second still make two
// different tickets for the same session.
native_protocol::SessionStartCommand keyboard_session_start(std::uint64_t lease_ms = 300'000,
                                                            char nonce_change = 0) {
  native_protocol::SessionStartCommand request = testing::current_session_start(
      {PermissionName::ViewScreen, PermissionName::SendPointer, PermissionName::SendKeyboard},
      [nonce_change](std::string& ticket) {
        char& byte = ticket[ticket.find(testing::valid_session_ticket().nonce()) + 5];
        byte = static_cast<char>(byte ^ nonce_change);
      });
  request.lease_expires_at = ticket_issuer::unix_milliseconds_now() + lease_ms;
  return request;
}

// Runs window_tool.exe, another program on the local user's desktop, with
// `command` against the host's indicator; its output lines.
std::vector<std::string> run_window_tool(const std::string& command) {
  const std::unique_ptr<browser_peer::HostProcess> tool =
      start_wine_program("window_tool", {command});
  if (!tool) return {"(not started)"};
  tool->close_input();
  std::vector<std::string> lines;
  while (std::optional<std::string> line = tool->receive_line(WINDOW_LIMIT)) lines.push_back(*line);
  tool->wait_for_exit(WINDOW_LIMIT);
  return lines;
}

// One connection to the host's .exe under Wine, with the input probe
// watching the desktop.
class WineSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const WineDesktop& desktop = wine_desktop();
    ASSERT_FALSE(desktop.host_exe.empty()) << "usage: wine_desktop_tests ... --host=EXE";
    // Wine reaches Linux folders through Z:; no spaces, which cmd cannot pass.
    std::string folder =
        (std::filesystem::temp_directory_path() / "tandomar-session-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    local_app_data_ = folder;
    host_files::write_host_config(local_app_data_, config_json());

    ASSERT_TRUE(probe_.start());
    // Wine takes a window that appears under the X pointer for a move of
    // the local user's (X says the pointer entered it); Windows does not.
    // The pointer waits where neither the consent box nor the indicator
    // appears, whatever the test before left it on.
    ASSERT_TRUE(user_.move_pointer(1900, 1060));
    host_ = browser_peer::HostProcess::start(
        browser_peer::wine_host(desktop.harness, desktop.state_dir, desktop.host_exe,
                                local_app_data_.string(), {std::string(testing::CALLER_ORIGIN)}));
    ASSERT_NE(host_, nullptr);
    connection_.emplace(*host_, REPLY_LIMIT);
    ASSERT_TRUE(connection_->handshake("chrome-extension://" + std::string(testing::EXTENSION_ID),
                                       native_host::TRUSTED_WEB_ORIGIN));
  }

  // The configuration the host starts with.
  virtual std::string config_json() const { return testing::valid_config_json(); }

  void TearDown() override {
    connection_.reset();
    host_.reset();  // killed if a test left it running
    std::filesystem::remove_all(local_app_data_);
  }

  // Asks for a session that may use the pointer and the keyboard, and
  // answers the consent dialog with `keys` as the local user would. The
  // reply's error, or "" when the session started.
  std::string start_session(
      const std::string& keys,
      const native_protocol::SessionStartCommand& request = keyboard_session_start()) {
    if (!connection_->send_command(ticket_issuer::session_start_json(request))) return "(not sent)";
    const std::optional<std::string> dialog = user_.wait_for_window(CONSENT_TITLE, WINDOW_LIMIT);
    if (!dialog) return "(no consent dialog)";
    if (!user_.answer_consent(*dialog, keys)) return "(could not answer)";
    const std::optional<Json> reply = connection_->receive_reply();
    return reply ? reply_error(*reply) : "(no reply)";
  }

  // A session-start for the running session: no dialog, the reply's error.
  std::string refresh(const native_protocol::SessionStartCommand& request) {
    return command(ticket_issuer::session_start_json(request));
  }

  std::string command(const Json& message) {
    const std::optional<Json> reply = connection_->ask(message);
    return reply ? reply_error(*reply) : "(no reply)";
  }

  // The indicator is the foreground window once it appears, and while it is
  // the host's keys go to it (its Space and Return are dropped), as do its
  // button presses over it (dropped too).
  // The local user turns from it to the desktop, with the pointer away from
  // it, so that the host's input goes on to the probe. The probe swallows
  // the host's moves, so the pointer stays where it is left; Wine does not
  // see xdotool's pointer outside its windows, so the probe moves it. Wine
  // gives up the foreground only when the X focus leaves one of its windows
  // for another program's (here X's root window), so the indicator gets the
  // focus first.
  void turn_to_the_desktop() {
    const std::optional<std::string> indicator =
        user_.wait_for_window(INDICATOR_TITLE, WINDOW_LIMIT);
    ASSERT_TRUE(indicator);
    ASSERT_EQ(probe_.command("user-move 60000 60000"), "ok");
    const std::optional<std::string> root =
        user_.run({"xdotool", "search", "--maxdepth", "0", "--name", ""});
    ASSERT_TRUE(root);
    ASSERT_TRUE(user_.focus(*indicator));
    ASSERT_TRUE(user_.focus(root->substr(0, root->find('\n'))));
  }

  std::string control(Json message) {
    const std::optional<Json> reply = connection_->control(testing::SESSION_ID, std::move(message));
    return reply ? reply_error(*reply) : "(no reply)";
  }

  static Json pointer(double x, double y, int buttons) {
    return {{"type", "pointer"}, {"x", x}, {"y", y}, {"buttons", buttons}};
  }
  static Json key_transition(const std::string& code, bool down, int modifiers = 0) {
    return {{"type", "key-transition"}, {"code", code}, {"down", down}, {"modifiers", modifiers}};
  }

  // The status once `done` holds for it: the local user's actions reach the
  // session within the host's next loop turn.
  Json status_once(const std::function<bool(const Json&)>& done) {
    return poll([this] { return status(); },
                [&](const Json& status) { return status.is_object() && done(status); });
  }

  Json status() {
    const std::optional<Json> reply = connection_->ask({{"type", "status"}});
    return reply ? (*reply)["status"] : Json();
  }

  // Whether status says paused, once it says `wanted`.
  bool paused_once(bool wanted) {
    return status_once([wanted](const Json& s) { return s.value("paused", !wanted) == wanted; })
        .value("paused", !wanted);
  }

  // Waits until remote input goes through again after the local user's own
  // input (a click on the indicator is some).
  static void let_local_input_settle() {
    std::this_thread::sleep_for(native_host::LOCAL_INPUT_PRIORITY + LOCAL_INPUT_MARGIN);
  }

  // The local user lifts their hold with "Resume input"; remote input may
  // flow once they turn back to the desktop and their own input has settled.
  void resume_from_the_indicator() {
    click_indicator(desktop_user::pause_button);
    EXPECT_FALSE(paused_once(false));
    turn_to_the_desktop();     // the click gave the indicator the focus again
    let_local_input_settle();  // and was the local user's input
  }

  // Clicks a button of the indicator the way the local user would.
  void click_indicator(desktop_user::ScreenPoint (*button)(const desktop_user::WindowGeometry&)) {
    const std::optional<std::string> indicator =
        user_.wait_for_window(INDICATOR_TITLE, WINDOW_LIMIT);
    ASSERT_TRUE(indicator);
    const std::optional<desktop_user::WindowGeometry> area = user_.geometry(*indicator);
    ASSERT_TRUE(area);
    const desktop_user::ScreenPoint point = button(*area);
    ASSERT_TRUE(user_.click(point.x, point.y));
  }

  std::filesystem::path local_app_data_;
  desktop_user::DesktopUser user_{x_display()};
  InputProbe probe_;
  std::unique_ptr<browser_peer::HostProcess> host_;
  std::optional<browser_peer::ExtensionConnection> connection_;
};

TEST_F(WineSessionTest, ANoLeavesNothingBehind) {
  EXPECT_EQ(start_session("n"), "The local user rejected the session request.");
  EXPECT_FALSE(user_.wait_for_window(INDICATOR_TITLE, 0s)) << "no indicator";
  EXPECT_EQ(control(pointer(0.5, 0.5, 1)), "No locally approved session is active.");
  host_->close_input();
  EXPECT_EQ(host_->wait_for_exit(REPLY_LIMIT), 0);
  EXPECT_TRUE(probe_.drain_marked_records(1s).empty()) << "no input reached the desktop";
}

TEST_F(WineSessionTest, RemoteInputLandsOnThePrimaryDisplay) {
  ASSERT_EQ(start_session("y"), "");
  EXPECT_TRUE(user_.wait_for_window(INDICATOR_TITLE, WINDOW_LIMIT)) << "the indicator is up";
  turn_to_the_desktop();
  const Json status = status_once([](const Json& s) { return s.value("connected", false); });
  EXPECT_EQ(status.value("sessionMode", ""), "control");

  const struct {
    Json message;
    std::vector<Expected> records;
  } steps[] = {
      {pointer(0.5, 0.5, 0), {move_to(960, 540)}},
      {pointer(1.0, 1.0, 1), {move_to(1919, 1079), mouse("left-down")}},
      {pointer(0.0, 0.0, 0), {move_to(0, 0), mouse("left-up")}},
      {{{"type", "scroll"}, {"horizontal", 0}, {"vertical", 2}}, {mouse("wheel", -240)}},
      {key_transition("KeyA", true, 2),
       {key("down", os::KEY_LEFT_CONTROL, 0), key("down", 'A', 0)}},
      {key_transition("KeyA", false), {key("up", os::KEY_LEFT_CONTROL, 0), key("up", 'A', 0)}},
      // AltRight held, then a key marked with Alt: Alt stays down, no tap.
      {key_transition("AltRight", true, 1), {key("down", os::KEY_ALT, 0)}},
      {key_transition("Tab", true, 1), {key("down", os::KEY_TAB, 0)}},
      {key_transition("Tab", false, 1), {key("up", os::KEY_TAB, 0)}},
      {key_transition("AltRight", false), {key("up", os::KEY_ALT, 0)}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.message.dump());
    ASSERT_EQ(control(step.message), "");
    expect_in_order(probe_.take_marked_records(step.records.size()), step.records);
  }

  // A key still held when the remote side stops goes up with the session.
  ASSERT_EQ(control(key_transition("KeyB", true)), "");
  expect_in_order(probe_.take_marked_records(1), {key("down", 'B', 0)});
  const std::optional<Json> stopped = connection_->ask({{"type", "stop"}});
  ASSERT_TRUE(stopped);
  EXPECT_FALSE((*stopped)["status"].value("connected", true));
  expect_in_order(probe_.take_marked_records(1), {key("up", 'B', 0)});
  EXPECT_TRUE(user_.wait_until_gone(INDICATOR_TITLE, WINDOW_LIMIT));
}

// The ways a session ends that the remote side has no say in.
enum class Ending { StopButton, EmergencyShortcut, EndOfTheConnection };

// One way to end a session, and what the remote side holds down when it
// comes: a letter key, and with it a pointer button (1 left, 2 right) or
// none (0).
struct SessionEnd {
  const char* name;
  Ending ending;
  bool pause_and_resume_first;  // from the indicator, before the key goes down
  char letter;
  int button;
};

// The row's name in test listings, which would show its bytes otherwise.
void PrintTo(const SessionEnd& end, std::ostream* out) { *out << end.name; }

const SessionEnd SESSION_ENDS[] = {
    {"stop_button_after_a_pause_and_resume", Ending::StopButton, true, 'D', 0},
    {"emergency_shortcut", Ending::EmergencyShortcut, false, 'E', 1},
    {"end_of_the_connection", Ending::EndOfTheConnection, false, 'F', 2},
};

class WineSessionEndTest : public WineSessionTest,
                           public ::testing::WithParamInterface<SessionEnd> {
 protected:
  // The local user's Pause lets go of what the remote side holds and turns
  // its input away; their Resume lets it flow again.
  void pause_and_resume() {
    ASSERT_EQ(control(key_transition("KeyC", true)), "");
    expect_in_order(probe_.take_marked_records(1), {key("down", 'C', 0)});
    click_indicator(desktop_user::pause_button);
    EXPECT_TRUE(paused_once(true));
    expect_in_order(probe_.take_marked_records(1), {key("up", 'C', 0)});
    EXPECT_EQ(control(pointer(0.5, 0.5, 0)), INPUT_REJECTED);
    resume_from_the_indicator();
  }

  // Ends the session `ending`'s way and waits until it is over: the host
  // says it is disconnected, or its process has ended.
  void end_the_session(Ending ending) {
    switch (ending) {
      case Ending::StopButton:
        click_indicator(desktop_user::stop_button);
        break;
      case Ending::EmergencyShortcut: {
        // Wine takes the shortcut only while one of its windows has the focus.
        const std::optional<std::string> indicator =
            user_.wait_for_window(INDICATOR_TITLE, WINDOW_LIMIT);
        ASSERT_TRUE(indicator);
        ASSERT_TRUE(user_.focus(*indicator));
        ASSERT_TRUE(user_.press("ctrl+alt+shift+F12"));
        break;
      }
      case Ending::EndOfTheConnection:
        host_->close_input();
        EXPECT_EQ(host_->wait_for_exit(REPLY_LIMIT), 0);
        return;
    }
    EXPECT_FALSE(status_once([](const Json& s) {
                   return !s.value("connected", true);
                 }).value("connected", true));
  }
};

TEST_P(WineSessionEndTest, LetsGoOfEverythingTheRemoteSideHolds) {
  const SessionEnd& end = GetParam();
  const std::string button = end.button == 1 ? "left" : "right";
  std::vector<Expected> pressed = {key("down", end.letter, 0)};
  std::vector<Expected> released = {key("up", end.letter, 0)};
  if (end.button != 0) {
    pressed.insert(pressed.end(), {move_to(960, 540), mouse(button + "-down")});
    released.push_back(mouse(button + "-up"));
  }

  ASSERT_EQ(start_session("y"), "");
  turn_to_the_desktop();
  if (end.pause_and_resume_first) {
    pause_and_resume();
    if (HasFatalFailure()) return;
  }
  ASSERT_EQ(control(key_transition(std::string("Key") + end.letter, true)), "");
  if (end.button != 0) {
    ASSERT_EQ(control(pointer(0.5, 0.5, end.button)), "");
  }
  expect_in_order(probe_.take_marked_records(pressed.size()), pressed);

  end_the_session(end.ending);
  if (HasFatalFailure()) return;
  // Without a host there is no reply to wait for: all it let go of came
  // before the probe fell silent.
  expect_in_order(end.ending == Ending::EndOfTheConnection
                      ? probe_.drain_marked_records(2s)
                      : probe_.take_marked_records(released.size()),
                  released);
  EXPECT_TRUE(user_.wait_until_gone(INDICATOR_TITLE, WINDOW_LIMIT));
}

INSTANTIATE_TEST_SUITE_P(ByTheLocalUserOrTheConnection, WineSessionEndTest,
                         ::testing::ValuesIn(SESSION_ENDS),
                         [](const ::testing::TestParamInfo<SessionEnd>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(WineSessionTest, TheLocalUsersPauseHoldsAgainstTheRemoteSideAndARefresh) {
  ASSERT_EQ(start_session("y"), "");
  click_indicator(desktop_user::pause_button);
  ASSERT_TRUE(paused_once(true));

  const std::string session_id(testing::SESSION_ID);
  EXPECT_EQ(command({{"type", "pause"}, {"paused", false}}), LOCAL_PAUSE_HELD);
  EXPECT_EQ(command({{"type", "session-pause"}, {"sessionId", session_id}, {"paused", false}}),
            LOCAL_PAUSE_HELD);
  EXPECT_EQ(control({{"type", "pause-input"}, {"paused", false}}), LOCAL_PAUSE_HELD);
  EXPECT_EQ(control(pointer(0.5, 0.5, 1)), INPUT_REJECTED);
  EXPECT_EQ(control(key_transition("KeyH", true)), INPUT_REJECTED);
  EXPECT_TRUE(probe_.drain_marked_records(1s).empty()) << "nothing reached the desktop";
  EXPECT_TRUE(status().value("paused", false));

  // The same session, requester, grant and display on a second ticket.
  ASSERT_EQ(refresh(keyboard_session_start(300'000, 1)), "");
  EXPECT_TRUE(status().value("paused", false)) << "the refresh leaves the local user's pause";
  EXPECT_EQ(control(pointer(0.5, 0.5, 1)), INPUT_REJECTED);

  resume_from_the_indicator();
  ASSERT_EQ(control(key_transition("KeyI", true)), "");
  expect_in_order(probe_.take_marked_records(1), {key("down", 'I', 0)});
}

TEST_F(WineSessionTest, ARefreshShowsItsNewExpiryInTheIndicator) {
  const auto expires_line = [](const native_protocol::SessionStartCommand& request) {
    return "\\r\\nExpires: " + std::to_string(seconds_rounded_up(request.lease_expires_at)) +
           " UTC\\r\\n";
  };
  // The indicator's info text once it shows `wanted`: the refresh reaches
  // the window as a posted message.
  const auto info_once_showing = [](const std::string& wanted) {
    return poll(
        [] {
          const std::vector<std::string> lines = run_window_tool("texts");
          return lines.size() > 1 && lines[1].starts_with("info: ") ? lines[1].substr(6)
                                                                    : "(no info text)";
        },
        [&](const std::string& info) { return info.find(wanted) != std::string::npos; });
  };

  const native_protocol::SessionStartCommand first = keyboard_session_start(300'000);
  ASSERT_EQ(start_session("y", first), "");
  const std::string before = info_once_showing(expires_line(first));
  EXPECT_NE(before.find(expires_line(first)), std::string::npos) << before;

  const native_protocol::SessionStartCommand later = keyboard_session_start(200'000, 1);
  ASSERT_EQ(refresh(later), "");
  const std::string after = info_once_showing(expires_line(later));
  EXPECT_NE(after.find(expires_line(later)), std::string::npos) << after;
}

TEST_F(WineSessionTest, TheLocalUsersOwnInputHoldsRemoteInputBackForASecond) {
  ASSERT_EQ(start_session("y"), "");
  turn_to_the_desktop();
  ASSERT_EQ(control(key_transition("KeyJ", true)), "");
  expect_in_order(probe_.take_marked_records(1), {key("down", 'J', 0)});

  const struct {
    const char* label;
    Json message;
  } remote[] = {
      {"pointer", pointer(0.5, 0.5, 1)},
      {"wheel", {{"type", "scroll"}, {"horizontal", 0}, {"vertical", 2}}},
      {"key", key_transition("KeyK", true)},
  };
  // Wine sees the X pointer only over its own windows: the local user moves
  // it over the indicator's info text, a little further each time.
  const std::optional<std::string> indicator = user_.wait_for_window(INDICATOR_TITLE, WINDOW_LIMIT);
  ASSERT_TRUE(indicator);
  const std::optional<desktop_user::WindowGeometry> area = user_.geometry(*indicator);
  ASSERT_TRUE(area);
  int x = area->x + 40;
  for (const auto& r : remote) {
    SCOPED_TRACE(r.label);
    // Sent once the probe's hooks saw the move: Wine has run the indicator's
    // hooks for it by then, which were installed later and so go first.
    ASSERT_TRUE(user_.move_pointer(x += 40, area->y + 60));
    ASSERT_TRUE(probe_.wait_for_local_input());
    EXPECT_EQ(control(r.message), LOCAL_INPUT_FIRST);
  }
  // The first local input after a quiet second let go of the remote key.
  expect_in_order(probe_.drain_marked_records(1s), {key("up", 'J', 0)});

  let_local_input_settle();
  ASSERT_EQ(control(pointer(0.25, 0.25, 0)), "");
  expect_in_order(probe_.take_marked_records(1), {move_to(480, 270)});
}

// A host that pins the service's key, as every real deployment should.
class WineSessionWithPinnedKeysTest : public WineSessionTest {
 protected:
  std::string config_json() const override { return testing::pinned_config_json(); }
};

TEST_F(WineSessionWithPinnedKeysTest, APinnedKeyStartsASessionThatNoOtherKeyRefreshes) {
  ASSERT_EQ(start_session("y"), "");
  native_protocol::SessionStartCommand other = testing::current_session_start(
      {PermissionName::ViewScreen, PermissionName::SendPointer, PermissionName::SendKeyboard},
      [](std::string&) {}, testing::stranger_signing_key(), testing::TICKET_KEY_ID);
  EXPECT_EQ(refresh(other), "The signed session ticket or verification key is invalid or expired.");
  EXPECT_TRUE(status().value("connected", false)) << "the session goes on";
  EXPECT_EQ(refresh(keyboard_session_start(200'000, 1)), "");
}

// Another program on the desktop closes, hides or stops the indicator; the
// session must not outlive what the local user is shown.
class WineSessionIndicatorTakenAwayTest : public WineSessionTest,
                                          public ::testing::WithParamInterface<const char*> {};

TEST_P(WineSessionIndicatorTakenAwayTest, EndsTheSessionAndLetsGoOfHeldInput) {
  ASSERT_EQ(start_session("y"), "");
  turn_to_the_desktop();
  ASSERT_EQ(control(key_transition("KeyG", true)), "");
  expect_in_order(probe_.take_marked_records(1), {key("down", 'G', 0)});

  ASSERT_EQ(run_window_tool(GetParam()), std::vector<std::string>{"done"});
  EXPECT_FALSE(status_once([](const Json& s) {
                 return !s.value("connected", true);
               }).value("connected", true));
  expect_in_order(probe_.take_marked_records(1), {key("up", 'G', 0)});
  EXPECT_EQ(poll([] { return run_window_tool("texts"); },
                 [](const std::vector<std::string>& lines) {
                   return lines == std::vector<std::string>{"no indicator"};
                 }),
            std::vector<std::string>{"no indicator"})
      << "the window is gone, not only hidden";
  EXPECT_EQ(control(pointer(0.5, 0.5, 0)), NO_SESSION);
}

INSTANTIATE_TEST_SUITE_P(ByAnotherProgram, WineSessionIndicatorTakenAwayTest,
                         ::testing::Values("post-close", "hide", "quit-thread"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
}  // namespace tandomar::wine_desktop
