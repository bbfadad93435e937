#ifndef TANDOMAR_NATIVE_HOST_SESSION_SESSION_INDICATOR_H_
#define TANDOMAR_NATIVE_HOST_SESSION_SESSION_INDICATOR_H_

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/result.h"
#include "native_host/channel.h"
#include "native_host/host_errors.h"
#include "os/indicator_window.h"
#include "os/thread_launcher.h"

// The window that shows the local user a session is running. It runs on a
// thread of its own, reports once with its window or a bare failure, and
// from then on tells the main thread what the local user does; the session
// reaches it only by posting.
namespace tandomar::native_host {

using os::IndicatorEvent;

inline constexpr char VISIBLE_INDICATOR_THREAD_NAME[] = "tandomar-visible-indicator";
inline constexpr std::chrono::seconds INDICATOR_READINESS_LIMIT{5};

// The indicator thread's one report: its window, or nullopt for a failure.
using IndicatorReadiness = std::optional<os::WindowHandle>;

// The fixed text block: who asked, what they may do, until when (whole
// seconds since the Unix epoch) and the emergency shortcut, in four lines
// joined by CR LF.
std::string format_indicator_info_text(std::string_view requester, std::string_view grants,
                                       std::uint64_t expiry_seconds);

// Starts an indicator on its own thread and waits up to
// INDICATOR_READINESS_LIMIT for its window. `events` is the indicator's own
// copy of the main thread's sender; what the local user does arrives there.
Result<os::WindowHandle, CommandError> start_visible_indicator(
    os::ThreadLauncher& threads, os::IndicatorWindows& windows, std::string_view requester,
    std::string_view grants, std::uint64_t expiry_seconds, Sender<IndicatorEvent> events);

// What the starter does when it stops waiting: a later report fails, so
// that indicator closes itself, and a window that reported in the meantime
// is closed here. Either way no window outlives a failed start.
void abandon_indicator_readiness(Receiver<IndicatorReadiness>& reports,
                                 os::IndicatorWindows& windows);

// The session's hold on its indicator window. Closing happens once, when
// asked or when the hold goes away.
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

  // The status line: "Remote input PAUSED" or "Remote input enabled". A
  // failed post is ignored: the window may already be gone.
  void show_paused(bool paused) {
    if (window_) windows_->post_set_paused(*window_, paused);
  }

  // The info text's expiry, after a refresh moved the lease.
  void show_expiry(std::uint64_t expiry_seconds) {
    if (window_) windows_->post_set_expiry(*window_, expiry_seconds);
  }

  // False once anything but this hold closed or hid the window.
  bool is_shown() const { return window_ && windows_->is_shown(*window_); }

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
