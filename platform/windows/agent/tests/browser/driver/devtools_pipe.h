#ifndef TANDOMAR_TESTS_BROWSER_DRIVER_DEVTOOLS_PIPE_H_
#define TANDOMAR_TESTS_BROWSER_DRIVER_DEVTOOLS_PIPE_H_

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// Chromium's DevTools protocol over --remote-debugging-pipe: commands go
// out on one pipe and replies and events come back on the other, each a
// JSON text ended by a NUL byte.
namespace tandomar::browser_tests {

class DevToolsPipe {
 public:
  // Takes the write end of the browser's command pipe and the read end of
  // its reply pipe.
  DevToolsPipe(int commands, int replies);
  ~DevToolsPipe();
  DevToolsPipe(const DevToolsPipe&) = delete;
  DevToolsPipe& operator=(const DevToolsPipe&) = delete;

  // Sends a command (to a target's session when `session_id` is not empty)
  // and returns its number, or nullopt when the pipe is closed.
  std::optional<int> send(std::string_view method, const nlohmann::json& params,
                          std::string_view session_id = {});
  // The reply to command `id` ("result" or "error" member and all), passing
  // over events; nullopt when none came by `limit` or the browser went away.
  std::optional<nlohmann::json> reply(int id, std::chrono::milliseconds limit);

  // send() and reply() in one.
  std::optional<nlohmann::json> call(std::string_view method, const nlohmann::json& params,
                                     std::string_view session_id, std::chrono::milliseconds limit);

 private:
  // The next message the browser wrote, or nullopt by `deadline`.
  std::optional<nlohmann::json> next_message(std::chrono::steady_clock::time_point deadline);

  int commands_;
  int replies_;
  std::string unread_;
  int next_id_ = 1;
};

}  // namespace tandomar::browser_tests

#endif  // TANDOMAR_TESTS_BROWSER_DRIVER_DEVTOOLS_PIPE_H_
