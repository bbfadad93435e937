#ifndef TANDOMAR_NATIVE_HOST_SESSION_LOCAL_EVENTS_H_
#define TANDOMAR_NATIVE_HOST_SESSION_LOCAL_EVENTS_H_

#include <chrono>

#include "native_host/session/active_session.h"
#include "native_host/session/session_indicator.h"

// What the local user does, applied to the session before any later remote
// message. Nothing is reported to the browser side; the next status shows
// the change.
namespace tandomar::native_host {

// Stop (the button, closing the window, Ctrl+Alt+Shift+F12) ends the
// session; Pause and Resume set and lift the local hold of an active
// session; local input at `monotonic_now` gives the local user priority
// and, after a quiet spell, lets go of what the remote side holds.
void apply_indicator_event(SessionSlot& slot, IndicatorEvent event,
                           std::chrono::nanoseconds monotonic_now);

// The indicator is the session: when anything but the session itself
// closed or hid the window, the session ends.
void end_session_without_indicator(SessionSlot& slot);

}  // namespace tandomar::native_host

#endif  // TANDOMAR_NATIVE_HOST_SESSION_LOCAL_EVENTS_H_
