#ifndef TANDOMAR_TESTS_BROWSER_DRIVER_RECORDING_HOST_WRAPPER_H_
#define TANDOMAR_TESTS_BROWSER_DRIVER_RECORDING_HOST_WRAPPER_H_

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "browser_peer/host_process.h"

// The program a native messaging manifest names for the browser tests: a
// shell script that runs the host under test with the browser's arguments,
// writes down the arguments it got and the host's exit status, and exits
// with that status. The browser never sees the difference.
namespace tandomar::browser_tests {

class RecordingHostWrapper {
 public:
  // Writes the script into `folder` (with its records beside it). It runs
  // `host` with the browser's arguments appended, then `trailing`.
  RecordingHostWrapper(const std::filesystem::path& folder, const browser_peer::LaunchCommand& host,
                       const std::vector<std::string>& trailing = {});

  const std::filesystem::path& path() const { return script_; }

  // The arguments the browser started the script with, its own path first;
  // nullopt while it has not run.
  std::optional<std::vector<std::string>> recorded_argv() const;
  // The host's exit status once it ended; nullopt if it did not by `limit`.
  std::optional<int> wait_for_exit_status(std::chrono::milliseconds limit) const;

  // Both records in words, for failure messages.
  std::string describe() const;

 private:
  std::filesystem::path script_;
  std::filesystem::path argv_record_;
  std::filesystem::path status_record_;
};

}  // namespace tandomar::browser_tests

#endif  // TANDOMAR_TESTS_BROWSER_DRIVER_RECORDING_HOST_WRAPPER_H_
