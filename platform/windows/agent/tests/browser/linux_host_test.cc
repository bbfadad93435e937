// The Linux build of the host, started by a real Chromium for our test
// extension: what the browser passes the host, what the extension gets
// back, and how each side sees the other go away.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "browser/browser_fixture.h"
#include "native_host/trusted_web_origin.h"
#include "support/host_fixtures.h"
#include "ticket_issuer/ticket_builder.h"

namespace tandomar::browser_tests {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// A safety limit only; the host answers in milliseconds.
constexpr auto EXIT_LIMIT = 10s;
constexpr char OTHER_EXTENSION_ID[] = "ponmlkjihgfedcbaponmlkjihgfedcba";

class LinuxHostInBrowserTest : public BrowserTest {
 protected:
  void register_linux_host(std::string_view allowed_extension_id) {
    register_host(
        browser_peer::linux_host(browser_test_setup().linux_host, local_app_data_.string(), {}),
        allowed_extension_id);
  }
};

Json notification(std::uint64_t expires_at) {
  return {{"type", "session-notification"},
          {"sessionId", testing::SESSION_ID},
          {"requesterName", "Ana at the help desk"},
          {"expiresAt", expires_at}};
}

TEST_F(LinuxHostInBrowserTest, TheExtensionShakesHandsAndTheHostServesItsCommands) {
  register_linux_host(extension_id_);
  ASSERT_TRUE(start_browser());

  Json shake = handshake();
  ASSERT_EQ(shake["helloAck"].value("type", ""), "hello-ack") << shake.dump();
  EXPECT_EQ(shake["helloAck"]["extensionChallenge"], shake["hello"]["extensionChallenge"]);
  EXPECT_EQ(shake["helloAck"]["origin"], native_host::TRUSTED_WEB_ORIGIN);
  EXPECT_EQ(shake["ready"].value("type", ""), "ready") << shake.dump();
  EXPECT_EQ(host_->recorded_argv(),
            (std::vector<std::string>{host_->path().string(), caller_origin()}));

  const std::uint64_t expires_at = ticket_issuer::unix_milliseconds_now() + 60'000;
  Json replies = run("commands", Json::array({
                                     {{"type", "status"}},
                                     notification(expires_at),
                                     notification(1),  // long expired
                                     {{"type", "diagnostics"}},
                                 }));
  ASSERT_TRUE(replies.is_array() && replies.size() == 4) << replies.dump();
  // Each command went out with a fresh request id, and each reply came back
  // to its own command.
  std::set<std::string> request_ids{shake["hello"].value("requestId", "")};
  for (Json answered : replies) {
    EXPECT_EQ(answered["reply"]["requestId"], answered["requestId"]) << answered.dump();
    request_ids.insert(answered.value("requestId", ""));
  }
  EXPECT_EQ(request_ids.size(), 1 + replies.size()) << replies.dump();
  Json status = replies[0]["reply"];
  EXPECT_TRUE(status.value("ok", false)) << status.dump();
  EXPECT_EQ(status["status"]["deviceName"], testing::DEVICE_NAME);
  EXPECT_EQ(status["status"]["connected"], false);
  EXPECT_EQ(status["status"]["devices"][0]["id"], testing::DEVICE_ID);

  EXPECT_TRUE(replies[1]["reply"].value("ok", false)) << replies[1].dump();
  std::ifstream written(notification_file_);
  Json note = Json::parse(written, nullptr, false);
  EXPECT_EQ(note["sessionId"], testing::SESSION_ID) << note.dump();
  EXPECT_EQ(note["requesterName"], "Ana at the help desk");
  // A time in milliseconds is beyond 32 bits: it must cross the browser whole.
  EXPECT_EQ(note["expiresAt"], expires_at);

  EXPECT_EQ(replies[2]["reply"].value("ok", true), false) << replies[2].dump();
  EXPECT_EQ(replies[2]["reply"]["error"],
            "The incoming session notification is invalid or expired.");
  EXPECT_TRUE(replies[3]["reply"].value("ok", false)) << "the host goes on serving";
}

TEST_F(LinuxHostInBrowserTest, TheBrowserStartsNoHostWhoseManifestLeavesTheExtensionOut) {
  register_linux_host(OTHER_EXTENSION_ID);
  ASSERT_TRUE(start_browser());

  Json ended = run("connectUntilClosed");
  EXPECT_EQ(ended["disconnected"]["error"],
            "Access to the specified native messaging host is forbidden.")
      << ended.dump();
  EXPECT_FALSE(host_->recorded_argv()) << "the host never ran";
}

TEST_F(LinuxHostInBrowserTest, AHostConfigurationThatLeavesTheExtensionOutEndsTheHostUnheard) {
  register_linux_host(extension_id_);
  write_host_config(OTHER_EXTENSION_ID);
  ASSERT_TRUE(start_browser());

  Json shake = handshake();
  EXPECT_FALSE(shake.contains("helloAck")) << shake.dump();
  EXPECT_EQ(shake["disconnected"]["error"], "Native host has exited.") << shake.dump();
  EXPECT_EQ(host_->wait_for_exit_status(EXIT_LIMIT), 1);
  EXPECT_EQ(host_->recorded_argv(),
            (std::vector<std::string>{host_->path().string(), caller_origin()}));
}

TEST_F(LinuxHostInBrowserTest, ClosingThePortEndsTheHostInAnOrderlyWay) {
  register_linux_host(extension_id_);
  ASSERT_TRUE(start_browser());
  ASSERT_EQ(handshake()["ready"].value("type", ""), "ready");
  ASSERT_TRUE(run("command", {{"type", "status"}})["reply"].value("ok", false));

  // Chromium kills a host still there 2 s later, which would leave no
  // status at all.
  EXPECT_EQ(disconnect_and_wait_for_exit(EXIT_LIMIT), 0);
}

}  // namespace
}  // namespace tandomar::browser_tests
