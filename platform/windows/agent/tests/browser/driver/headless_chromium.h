#ifndef TANDOMAR_TESTS_BROWSER_DRIVER_HEADLESS_CHROMIUM_H_
#define TANDOMAR_TESTS_BROWSER_DRIVER_HEADLESS_CHROMIUM_H_

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "browser/driver/devtools_pipe.h"
#include "child_process/child_process.h"

// Debian's Chromium, headless, with one unpacked extension loaded, driven
// over the DevTools pipe: the driver reaches the extension's service
// worker and calls its globalThis.runScenario(name, args).
namespace tandomar::browser_tests {

struct ChromiumLaunch {
  std::string program;              // /usr/lib/chromium/chromium, not the shell wrapper
  std::filesystem::path profile;    // --user-data-dir; its NativeMessagingHosts/ names hosts
  std::filesystem::path extension;  // the unpacked extension's folder
  std::filesystem::path log;        // the browser's stdout and stderr (and the host's stderr)
};

class HeadlessChromium {
 public:
  // Starts the browser; nullptr if it could not be started.
  static std::unique_ptr<HeadlessChromium> start(const ChromiumLaunch& launch);
  // Closes the browser (killed if it does not go), and with it every host.
  ~HeadlessChromium();
  HeadlessChromium(const HeadlessChromium&) = delete;
  HeadlessChromium& operator=(const HeadlessChromium&) = delete;

  // Attaches to the service worker of extension `extension_id` once it runs
  // and has defined runScenario; false when that did not happen in `limit`.
  bool attach_to_extension(std::string_view extension_id, std::chrono::milliseconds limit);

  // Calls runScenario(name, args) and returns without waiting: the number
  // to collect its result with.
  std::optional<int> start_scenario(std::string_view name, const nlohmann::json& args);
  // What the scenario resolved with; on a failure, a {"driverError"} object
  // that says what went wrong.
  nlohmann::json scenario_result(int call, std::chrono::milliseconds limit);
  nlohmann::json run_scenario(std::string_view name, const nlohmann::json& args,
                              std::chrono::milliseconds limit);

  // The last `bytes` of the browser's log, for failure messages.
  std::string log_tail(std::size_t bytes = 4000) const;

 private:
  HeadlessChromium(std::unique_ptr<child_process::ChildProcess> browser, int commands, int replies,
                   std::filesystem::path log);
  std::optional<std::string> service_worker_target(std::string_view extension_id);
  bool scenarios_defined();

  // Declared before the pipe, so that the pipe closes first.
  std::unique_ptr<child_process::ChildProcess> browser_;
  DevToolsPipe pipe_;
  std::filesystem::path log_;
  std::string session_id_;
};

}  // namespace tandomar::browser_tests

#endif  // TANDOMAR_TESTS_BROWSER_DRIVER_HEADLESS_CHROMIUM_H_
