#ifndef TANDOMAR_NATIVE_HOST_VISIBLE_INDICATOR_H_
#define TANDOMAR_NATIVE_HOST_VISIBLE_INDICATOR_H_

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "native_host/channel.h"
#include "native_host/indicator_event.h"
#include "native_host/message_catalogue.h"
#include "os/indicator_window.h"
#include "os/thread_launcher.h"

// Starting the window that shows the local user a session is running. It
// runs on a thread of its own and reports once, with its window or a bare
// failure, to the starter.
namespace tandomar::native_host {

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
// copy of the main thread's sender; the local user's Pause, Resume and Stop
// arrive there.
Result<os::WindowHandle, CommandError> start_visible_indicator(
    os::ThreadLauncher& threads, os::IndicatorWindows& windows, std::string_view requester,
    std::string_view grants, std::uint64_t expiry_seconds, Sender<IndicatorEvent> events);

// What the starter does when it stops waiting: a later report fails, so
// that indicator closes itself, and a window that reported in the meantime
// is closed here. Either way no window outlives a failed start.
void abandon_indicator_readiness(Receiver<IndicatorReadiness>& reports,
                                 os::IndicatorWindows& windows);

}  // namespace tandomar::native_host

#endif  // TANDOMAR_NATIVE_HOST_VISIBLE_INDICATOR_H_
