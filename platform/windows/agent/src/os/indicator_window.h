#ifndef TANDOMAR_OS_INDICATOR_WINDOW_H_
#define TANDOMAR_OS_INDICATOR_WINDOW_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// The window that shows the local user a remote session is running, with
// its Pause/Resume and Stop buttons and the emergency shortcut
// Ctrl+Alt+Shift+F12. One indicator thread owns each window; other threads
// reach it only by posting one of the private messages below.
namespace tandomar::os {

// WM_APP + 1: the status line shows whether remote input is paused, for
// any reason (wParam non-zero) or not (zero). The button is not touched:
// it shows the local user's own hold, which only their clicks change.
inline constexpr std::uint32_t WM_INDICATOR_SET_PAUSED = 0x8001;
// WM_APP + 2: the window closes without telling anyone.
inline constexpr std::uint32_t WM_INDICATOR_CLOSE = 0x8002;
// WM_APP + 3: wParam is the new lease expiry in whole seconds since 1970;
// the info text is written again for it.
inline constexpr std::uint32_t WM_INDICATOR_SET_EXPIRY = 0x8003;

// A window handle as code outside Win32 keeps it: an opaque number.
enum class WindowHandle : std::uint64_t {};

// What the local user did, told by the indicator thread to the main thread.
enum class IndicatorEvent : std::uint8_t {
  Resume = 0,  // the button lifted the local hold
  Pause = 1,   // the button set the local hold
  Stop = 2,    // the Stop button, closing the window, or the emergency shortcut
  // The local user's own input anywhere on the desktop (not injected by any
  // program): a key press, a button press, a wheel turn or a pointer move.
  // Key-ups and button-ups do not count. Told at most once per
  // LOCAL_INPUT_REPORT_INTERVAL, and always for the first input after one.
  LocalInput = 3,
};

inline constexpr std::chrono::milliseconds LOCAL_INPUT_REPORT_INTERVAL{100};

class IndicatorWindows {
 public:
  // The info text (UTF-8) for a lease expiry in whole seconds since 1970.
  using InfoText = std::function<std::string(std::uint64_t expiry_seconds)>;
  // Told, on the indicator thread, each thing the local user does.
  using EventSink = std::function<void(IndicatorEvent)>;
  // Called once on the indicator thread: the window, or nullopt when the
  // window or the shortcut could not be made. Returns false when nobody
  // takes the report any more.
  using ReadinessReport = std::function<bool(std::optional<WindowHandle>)>;

  virtual ~IndicatorWindows() = default;

  // The whole life of one indicator, on the calling thread, which becomes
  // the indicator thread: creates the window showing
  // `info_text(expiry_seconds)`, its controls, the shortcut and the hooks
  // that watch the local user's input, reports, then runs the message loop
  // until the window is destroyed. `events` is kept in the thread's own
  // state. When the report is not taken the window closes at once and
  // `events` is never called. However the loop ends, the window is gone
  // when this returns.
  virtual void run_indicator(InfoText info_text, std::uint64_t expiry_seconds, EventSink events,
                             ReadinessReport report) = 0;

  // Post the private messages from any thread. A failed post is ignored:
  // the window may be gone already.
  virtual void post_set_paused(WindowHandle window, bool paused) = 0;
  virtual void post_set_expiry(WindowHandle window, std::uint64_t expiry_seconds) = 0;
  virtual void post_close(WindowHandle window) = 0;

  // Whether the window still exists and is visible, from any thread. Any
  // program at the user's level can close or hide it; the session must not
  // outlive what the local user is shown.
  virtual bool is_shown(WindowHandle window) = 0;
};

// The indicator windows of the platform this program was built for. The
// object lives as long as the process.
IndicatorWindows& system_indicator_windows();

}  // namespace tandomar::os

#endif  // TANDOMAR_OS_INDICATOR_WINDOW_H_
