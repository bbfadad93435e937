#ifndef TANDOMAR_OS_INDICATOR_WINDOW_H_
#define TANDOMAR_OS_INDICATOR_WINDOW_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

// The window that shows the local user a remote session is running, with
// its Pause/Resume and Stop buttons and the emergency shortcut
// Ctrl+Alt+Shift+F12. One indicator thread owns each window; other threads
// reach it only by posting one of the two private messages below.
namespace tandomar::os {

// WM_APP + 1: wParam non-zero shows the paused state, zero the running one.
inline constexpr std::uint32_t WM_INDICATOR_SET_PAUSED = 0x8001;
// WM_APP + 2: the window closes without telling anyone.
inline constexpr std::uint32_t WM_INDICATOR_CLOSE = 0x8002;

// A window handle as code outside Win32 keeps it: an opaque number.
enum class WindowHandle : std::uint64_t {};

// What the local user did in the indicator.
enum class IndicatorAction : std::uint8_t { Resume, Pause, Stop };

class IndicatorWindows {
 public:
  // Told, on the indicator thread, each thing the local user does.
  using ActionSink = std::function<void(IndicatorAction)>;
  // Called once on the indicator thread: the window, or nullopt when the
  // window or the shortcut could not be made. Returns false when nobody
  // takes the report any more.
  using ReadinessReport = std::function<bool(std::optional<WindowHandle>)>;

  virtual ~IndicatorWindows() = default;

  // The whole life of one indicator, on the calling thread, which becomes
  // the indicator thread: creates the window showing `info_text` (UTF-8),
  // its controls and the shortcut, reports, then runs the message loop until
  // the window is destroyed. `actions` is kept in the thread's own state.
  // When the report is not taken the window closes at once and `actions` is
  // never called.
  virtual void run_indicator(std::string_view info_text, ActionSink actions,
                             ReadinessReport report) = 0;

  // Post WM_INDICATOR_SET_PAUSED and WM_INDICATOR_CLOSE from any thread. A
  // failed post is ignored: the window may be gone already.
  virtual void post_set_paused(WindowHandle window, bool paused) = 0;
  virtual void post_close(WindowHandle window) = 0;
};

// The indicator windows of the platform this program was built for. The
// object lives as long as the process.
IndicatorWindows& system_indicator_windows();

}  // namespace tandomar::os

#endif  // TANDOMAR_OS_INDICATOR_WINDOW_H_
