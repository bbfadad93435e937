#include "native_host/session/session_indicator.h"

#include <utility>

namespace tandomar::native_host {

std::string format_indicator_info_text(std::string_view requester, std::string_view grants,
                                       std::uint64_t expiry_seconds) {
  std::string text = "ACTIVE \u2014 requester: ";
  text += requester;
  text += "\r\nGrants: ";
  text += grants;
  text += "\r\nExpires: ";
  text += std::to_string(expiry_seconds);
  text += " UTC\r\nEmergency Stop: Ctrl+Alt+Shift+F12";
  return text;
}

Result<os::WindowHandle, CommandError> start_visible_indicator(
    os::ThreadLauncher& threads, os::IndicatorWindows& windows, std::string_view requester,
    std::string_view grants, std::uint64_t expiry_seconds, Sender<IndicatorEvent> events) {
  // Only one report is ever sent, so this channel never holds more than one.
  auto [ready_sender, ready_receiver] = make_channel<IndicatorReadiness>();
  const bool spawned = threads.spawn_detached(
      VISIBLE_INDICATOR_THREAD_NAME,
      [&windows, requester = std::string(requester), grants = std::string(grants), expiry_seconds,
       events = std::move(events), ready = std::move(ready_sender)]() mutable {
        windows.run_indicator(
            [requester, grants](std::uint64_t expiry) {
              return format_indicator_info_text(requester, grants, expiry);
            },
            expiry_seconds,
            [events = std::move(events)](IndicatorEvent event) mutable {
              events.send(event);  // the main thread may be gone
            },
            [ready = std::move(ready)](IndicatorReadiness report) mutable {
              return ready.send(report);
            });
      });
  if (!spawned) return fail(CommandError::IndicatorThreadStartFailed);

  auto [status, report] = ready_receiver.receive_for(INDICATOR_READINESS_LIMIT);
  if (status == ReceiveStatus::Received && report->has_value()) return **report;
  abandon_indicator_readiness(ready_receiver, windows);
  return fail(CommandError::IndicatorOrShortcutStartFailed);
}

void abandon_indicator_readiness(Receiver<IndicatorReadiness>& reports,
                                 os::IndicatorWindows& windows) {
  for (const IndicatorReadiness& late : reports.close()) {
    if (late) windows.post_close(*late);
  }
}

}  // namespace tandomar::native_host
