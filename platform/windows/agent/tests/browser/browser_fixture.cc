/*
 * Per-test fixture for the browser tests. SetUp derives the extension id from the extension's
 * manifest, lays out a temporary folder with a local-app-data tree and a browser profile, and
 * writes a host configuration that allows that extension. A test then registers a host, starts the
 * browser and drives the extension through run, handshake and disconnect_and_wait_for_exit.
 * TearDown prints diagnostics on failure and destroys the browser.
 */
#include "browser/browser_fixture.h"

#include <iostream>

#include "browser/driver/extension_id.h"
#include "browser/driver/native_host_manifest.h"
#include "host_files/host_files.h"
#include "native_host/host_paths.h"
#include "native_host/trusted_web_origin.h"
#include "support/host_fixtures.h"

namespace tandomar::browser_tests {
namespace {

using namespace std::chrono_literals;

// The first start of a profile is the slow one.
constexpr auto START_LIMIT = 60s;

}  // namespace

// A function-local static shared by every test; main fills it from the command line before
// RUN_ALL_TESTS.
BrowserTestSetup& browser_test_setup() {
  static BrowserTestSetup setup;
  return setup;
}

void BrowserTest::SetUp() {
  const BrowserTestSetup& setup = browser_test_setup();
  // A failed ASSERT ends SetUp at once, and gtest then skips the test body.
  ASSERT_FALSE(setup.chromium.empty() || setup.extension.empty())
      << "usage: browser_tests --chromium=PROGRAM --extension=FOLDER --linux-host=PROGRAM ...";
  const std::optional<std::string> id = extension_id_of(setup.extension);
  ASSERT_TRUE(id) << "no key in " << setup.extension << "/manifest.json";
  extension_id_ = *id;
  local_app_data_ = folder_.path() / "localappdata";
  notification_file_ =
      host_files::host_file(local_app_data_, native_host::SESSION_NOTIFICATION_RELATIVE_PATH);
  // register_host writes its manifest into this NativeMessagingHosts folder of the profile.
  std::filesystem::create_directories(folder_.path() / "profile" / "NativeMessagingHosts");
  write_host_config(extension_id_);
}

void BrowserTest::TearDown() {
  if (HasFailure()) {
    std::cerr << (host_ ? host_->describe() : "no host registered\n") << "browser log tail:\n"
              << (chromium_ ? chromium_->log_tail() : "(no browser)") << "\n";
  }
  // Destroying HeadlessChromium asks the browser to close and waits for it, and this happens
  // before the fixture's folder_ goes away.
  chromium_.reset();
}

void BrowserTest::write_host_config(std::string_view allowed_extension_id) {
  host_files::write_host_config(local_app_data_,
                                testing::config_json_allowing(allowed_extension_id));
}

void BrowserTest::register_host(const browser_peer::LaunchCommand& host,
                                std::string_view allowed_extension_id,
                                const std::vector<std::string>& trailing) {
  // emplace replaces any host registered earlier in the same test.
  host_.emplace(folder_.path(), host, trailing);
  write_native_host_manifest(folder_.path() / "profile", HOST_NAME, host_->path(),
                             allowed_extension_id);
}

::testing::AssertionResult BrowserTest::start_browser() {
  const BrowserTestSetup& setup = browser_test_setup();
  // Returning an AssertionResult lets a test write ASSERT_TRUE(start_browser()) and still see the
  // reason for a failure.
  chromium_ = HeadlessChromium::start({setup.chromium, folder_.path() / "profile", setup.extension,
                                       folder_.path() / "chromium.log"});
  if (!chromium_) return ::testing::AssertionFailure() << "could not start " << setup.chromium;
  if (!chromium_->attach_to_extension(extension_id_, START_LIMIT)) {
    return ::testing::AssertionFailure() << "the extension's service worker did not come up";
  }
  return ::testing::AssertionSuccess();
}

nlohmann::json BrowserTest::run(std::string_view scenario, const nlohmann::json& args) {
  // Needs a browser from a successful start_browser, because chromium_ is not checked here.
  return chromium_->run_scenario(scenario, args, reply_limit_);
}

nlohmann::json BrowserTest::handshake() {
  return run("handshake", {{"trustedWebOrigin", native_host::TRUSTED_WEB_ORIGIN}});
}

std::optional<int> BrowserTest::disconnect_and_wait_for_exit(std::chrono::milliseconds limit) {
  // The clock starts before the disconnect scenario, so the recorded time includes that round trip
  // as well as the host's exit. Needs a host from register_host.
  const auto closed_at = std::chrono::steady_clock::now();
  EXPECT_EQ(run("disconnect"), nlohmann::json::object());
  const std::optional<int> status = host_->wait_for_exit_status(limit);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - closed_at);
  RecordProperty("host_exit_after_disconnect_ms", std::to_string(took.count()));
  return status;
}

}  // namespace tandomar::browser_tests
