#ifndef TANDOMAR_NATIVE_HOST_REQUEST_ID_WINDOW_H_
#define TANDOMAR_NATIVE_HOST_REQUEST_ID_WINDOW_H_

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_set>

namespace tandomar::native_host {

inline constexpr std::size_t REQUEST_ID_WINDOW_SIZE = 4096;

// Replay protection for command request identifiers: the last 4096 accepted
// identifiers, forgotten oldest first. It lives as long as the process.
class RequestIdWindow {
 public:
  // Accepts a well-formed identifier not among those remembered, and
  // remembers it whatever the command then does.
  bool accept(std::string_view request_id);

 private:
  std::unordered_set<std::string> remembered_;
  std::deque<std::string> arrival_order_;
};

}  // namespace tandomar::native_host

#endif  // TANDOMAR_NATIVE_HOST_REQUEST_ID_WINDOW_H_
