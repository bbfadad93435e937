#ifndef TANDOMAR_TESTS_BROWSER_BROWSER_FIXTURE_H_
#define TANDOMAR_TESTS_BROWSER_BROWSER_FIXTURE_H_

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "browser/driver/headless_chromium.h"
#include "browser/driver/recording_host_wrapper.h"
#include "browser_peer/host_process.h"
#include "support/temporary_folder.h"

// One headless Chromium with our test extension and one registered native
// messaging host, in a folder of its own.
namespace tandomar::browser_tests {

inline constexpr char HOST_NAME[] = "com.tandomar.native_host";

// What the browser tests run, from the command line:
//   --chromium=PROGRAM --extension=FOLDER --linux-host=PROGRAM
// and for the Wine tests the options of wine_desktop/wine_program.h, whose
// --host=EXE is the host's Windows build.
struct BrowserTestSetup {
  std::string chromium;
  std::string extension;
  std::string linux_host;
};

BrowserTestSetup& browser_test_setup();

class BrowserTest : public ::testing::Test {
 protected:
  void SetUp() override;
  // On a failure, prints what the host got and how it ended, and the tail
  // of the browser's log; then closes the browser.
  void TearDown() override;

  // Writes the host configuration, allowing `allowed_extension_id` only.
  void write_host_config(std::string_view allowed_extension_id);
  // Registers the host with the browser profile: a manifest whose path is a
  // recording wrapper of `host` and which allows `allowed_extension_id`.
  void register_host(const browser_peer::LaunchCommand& host, std::string_view allowed_extension_id,
                     const std::vector<std::string>& trailing = {});
  // Starts the browser and reaches the extension's service worker.
  ::testing::AssertionResult start_browser();

  nlohmann::json run(std::string_view scenario, const nlohmann::json& args = nullptr);
  // Connects and runs the handshake; {hello, helloAck, ready} as the
  // extension saw them.
  nlohmann::json handshake();
  // Closes the port from the extension's side and returns the host's exit
  // status once it ended; the time it took is kept as the test's property
  // "host_exit_after_disconnect_ms".
  std::optional<int> disconnect_and_wait_for_exit(std::chrono::milliseconds limit);

  // "chrome-extension://ID/", as the browser names the caller.
  std::string caller_origin() const { return "chrome-extension://" + extension_id_ + "/"; }

  std::chrono::milliseconds reply_limit_{std::chrono::seconds(30)};
  testing::TemporaryFolder folder_{"tandomar-browser"};
  std::filesystem::path local_app_data_;
  std::filesystem::path notification_file_;
  std::string extension_id_;
  std::optional<RecordingHostWrapper> host_;
  std::unique_ptr<HeadlessChromium> chromium_;
};

}  // namespace tandomar::browser_tests

#endif  // TANDOMAR_TESTS_BROWSER_BROWSER_FIXTURE_H_
