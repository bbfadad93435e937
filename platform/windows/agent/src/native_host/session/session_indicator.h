#ifndef TANDOMAR_NATIVE_HOST_SESSION_SESSION_INDICATOR_H_
#define TANDOMAR_NATIVE_HOST_SESSION_SESSION_INDICATOR_H_

#include <optional>
#include <utility>

#include "os/indicator_window.h"

namespace tandomar::native_host {

// The session's hold on its indicator window, which runs on a thread of its
// own: the session tells it the pause state and closes it, only ever by
// posting. Closing happens once, when asked or when the hold goes away.
class SessionIndicator {
 public:
  SessionIndicator(os::IndicatorWindows& windows, os::WindowHandle window)
      : windows_(&windows), window_(window) {}
  SessionIndicator(SessionIndicator&& other) noexcept
      : windows_(other.windows_), window_(std::exchange(other.window_, std::nullopt)) {}
  SessionIndicator(const SessionIndicator&) = delete;
  SessionIndicator& operator=(const SessionIndicator&) = delete;
  SessionIndicator& operator=(SessionIndicator&&) = delete;
  ~SessionIndicator() { close(); }

  // Shows "Remote input PAUSED" or "Remote input enabled". A failed post is
  // ignored: the window may already be gone.
  void show_paused(bool paused) {
    if (window_) windows_->post_set_paused(*window_, paused);
  }

  // Closes the window without it telling anyone; later calls do nothing.
  void close() {
    if (window_) windows_->post_close(*std::exchange(window_, std::nullopt));
  }

 private:
  os::IndicatorWindows* windows_;
  std::optional<os::WindowHandle> window_;
};

}  // namespace tandomar::native_host

#endif  // TANDOMAR_NATIVE_HOST_SESSION_SESSION_INDICATOR_H_
