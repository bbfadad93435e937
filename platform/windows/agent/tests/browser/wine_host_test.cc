// A whole remote session on the Windows build of the host under Wine,
// started by a real Chromium for our test extension: the extension sends
// the session request and the control messages, the local user answers the
// consent dialog through xdotool, and the input probe's low-level hooks see
// what reached the desktop. Chromium runs on Linux; only the host is under
// Wine, started as Chrome on Windows starts it, with --parent-window.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "browser/browser_fixture.h"
#include "desktop_user/desktop_user.h"
#include "desktop_user/indicator_layout.h"
#include "os/win32_input_constants.h"
#include "support/host_fixtures.h"
#include "support/ticket_fixtures.h"
#include "ticket_issuer/ticket_builder.h"
#include "wine_desktop/input_probe_client.h"
#include "wine_desktop/wine_program.h"

namespace tandomar::browser_tests {
namespace {

using namespace std::chrono_literals;
using native_protocol::PermissionName;
using wine_desktop::Expected;
using wine_desktop::key;
using wine_desktop::mouse;
using wine_desktop::move_to;
using Json = nlohmann::json;

// Safety limits only: Wine is slow, above all on its first window.
constexpr auto WINE_REPLY_LIMIT = 120s;
constexpr auto WINDOW_LIMIT = 60s;

Json pointer(double x, double y, int buttons) {
  return {{"type", "pointer"}, {"x", x}, {"y", y}, {"buttons", buttons}};
}

Json key_transition(const std::string& code, bool down, int modifiers) {
  return {{"type", "key-transition"}, {"code", code}, {"down", down}, {"modifiers", modifiers}};
}

class WineHostInBrowserTest : public BrowserTest {
 protected:
  void SetUp() override {
    BrowserTest::SetUp();
    const wine_desktop::WineDesktop& desktop = wine_desktop::wine_desktop();
    ASSERT_FALSE(desktop.host_exe.empty() || desktop.state_dir.empty())
        << "usage: browser_tests ... --host=EXE --wine-harness=SCRIPT --wine-state=FOLDER "
           "--programs=FOLDER";
    reply_limit_ = WINE_REPLY_LIMIT;
    // Chrome on Windows adds the window it was called from; a service
    // worker has none.
    register_host(browser_peer::wine_host(desktop.harness, desktop.state_dir, desktop.host_exe,
                                          local_app_data_.string(), {}),
                  extension_id_, {"--parent-window=0"});
    ASSERT_TRUE(probe_.start());
  }

  // Sends the session request and answers the consent dialog with Yes;
  // the host's reply.
  Json start_session() {
    const native_protocol::SessionStartCommand request = testing::current_session_start(
        {PermissionName::ViewScreen, PermissionName::SendPointer, PermissionName::SendKeyboard});
    const std::optional<int> call = chromium_->start_scenario(
        "command", Json::parse(ticket_issuer::session_start_json(request).dump()));
    if (!call) return {{"driverError", "not sent"}};
    const std::optional<std::string> dialog =
        user_.wait_for_window(desktop_user::CONSENT_TITLE, WINDOW_LIMIT);
    if (!dialog) return {{"driverError", "no consent dialog"}};
    if (!user_.answer_consent(*dialog, "y")) return {{"driverError", "could not answer"}};
    return chromium_->scenario_result(*call, reply_limit_);
  }

  desktop_user::DesktopUser user_{wine_desktop::x_display()};
  wine_desktop::InputProbe probe_;
};

TEST_F(WineHostInBrowserTest, TheExtensionRunsAWholeSession) {
  ASSERT_TRUE(start_browser());
  ASSERT_EQ(handshake()["ready"].value("type", ""), "ready");
  EXPECT_EQ(host_->recorded_argv(),
            (std::vector<std::string>{host_->path().string(), caller_origin()}));

  Json started = start_session();
  ASSERT_TRUE(started["reply"].value("ok", false)) << started.dump();
  EXPECT_EQ(started["reply"]["status"]["sessionMode"], "control");
  EXPECT_TRUE(user_.wait_for_window(desktop_user::INDICATOR_TITLE, WINDOW_LIMIT));
  // The probe keeps the host's moves off the desktop, so the pointer stays
  // where it was; the indicator drops the host's presses over itself. A
  // move by another program (not the local user's) takes it away.
  ASSERT_EQ(probe_.command("user-move 60000 60000"), "ok");

  // Whole numbers leave JavaScript without a fraction: 1, not 1.0.
  Json replies =
      run("controls", {{"sessionId", testing::SESSION_ID},
                       {"controls",
                        {pointer(0.5, 0.5, 0), pointer(1, 1, 1), pointer(0, 0, 0),
                         key_transition("KeyA", true, 2), key_transition("KeyA", false, 0)}}});
  ASSERT_TRUE(replies.is_array()) << replies.dump();
  for (Json answered : replies) {
    EXPECT_TRUE(answered["reply"].value("ok", false)) << answered.dump();
  }
  wine_desktop::expect_in_order(
      probe_.take_marked_records(9),
      {move_to(960, 540), move_to(1919, 1079), mouse("left-down"), move_to(0, 0), mouse("left-up"),
       key("down", os::KEY_LEFT_CONTROL, 0), key("down", 'A', 0),
       key("up", os::KEY_LEFT_CONTROL, 0), key("up", 'A', 0)});

  Json stopped = run("command", {{"type", "stop"}});
  EXPECT_EQ(stopped["reply"]["status"]["connected"], false) << stopped.dump();
  EXPECT_TRUE(user_.wait_until_gone(desktop_user::INDICATOR_TITLE, WINDOW_LIMIT));

  EXPECT_EQ(disconnect_and_wait_for_exit(WINE_REPLY_LIMIT), 0);
}

}  // namespace
}  // namespace tandomar::browser_tests
