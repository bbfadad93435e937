#ifndef TANDOMAR_NATIVE_HOST_SESSION_INDICATOR_EVENTS_H_
#define TANDOMAR_NATIVE_HOST_SESSION_INDICATOR_EVENTS_H_

#include "native_host/indicator_event.h"
#include "native_host/session/active_session.h"

namespace tandomar::native_host {

// What the local user did in the indicator, applied to the session: Stop
// (the button, closing the window, Ctrl+Alt+Shift+F12) ends it; Pause and
// Resume change an active session and are dropped otherwise. Nothing is
// reported to the browser side; the next status shows the change.
void apply_indicator_event(SessionSlot& slot, IndicatorEvent event);

}  // namespace tandomar::native_host

#endif  // TANDOMAR_NATIVE_HOST_SESSION_INDICATOR_EVENTS_H_
