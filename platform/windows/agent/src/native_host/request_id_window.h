#ifndef TANDOMAR_NATIVE_HOST_REQUEST_ID_WINDOW_H_
#define TANDOMAR_NATIVE_HOST_REQUEST_ID_WINDOW_H_

#include <array>
#include <cstddef>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tandomar::native_host {

inline constexpr std::size_t REQUEST_ID_WINDOW_SIZE = 4096;

// Replay protection for command request identifiers: the last 4096 accepted
// identifiers, forgotten oldest first. It lives as long as the process.
class RequestIdWindow {
 public:
  RequestIdWindow() = default;
  // The set looks into the ring: a copy would look into the original's.
  RequestIdWindow(const RequestIdWindow&) = delete;
  RequestIdWindow& operator=(const RequestIdWindow&) = delete;
  RequestIdWindow(RequestIdWindow&&) noexcept = default;
  RequestIdWindow& operator=(RequestIdWindow&&) noexcept = default;

  // Accepts a well-formed identifier not among those remembered, and
  // remembers it whatever the command then does.
  bool accept(std::string_view request_id);

 private:
  using StoredId = std::array<char, 32>;

  // The remembered identifiers in arrival order, in a ring whose storage is
  // reserved once and never moves, and views of them for look-ups.
  std::vector<StoredId> ring_;
  std::size_t oldest_ = 0;
  std::unordered_set<std::string_view> remembered_;
};

}  // namespace tandomar::native_host

#endif  // TANDOMAR_NATIVE_HOST_REQUEST_ID_WINDOW_H_
