#ifndef TANDOMAR_NATIVE_HOST_SESSION_SESSION_START_H_
#define TANDOMAR_NATIVE_HOST_SESSION_SESSION_START_H_

#include <cstdint>

#include "common/result.h"
#include "native_host/channel.h"
#include "native_host/host_errors.h"
#include "native_host/session/active_session.h"
#include "os/clock.h"
#include "os/desktop_services.h"
#include "os/thread_launcher.h"
#include "session_ticket/session_request.h"

namespace tandomar::native_host {

// What starting a session reaches outside the host state: the desktop, a
// thread for the indicator, the wall clock, and the main thread's
// indicator sender, of which each indicator gets its own copy.
struct SessionStartServices {
  os::DesktopServices& desktop;
  os::ThreadLauncher& threads;
  os::WallClock& wall_clock;
  const Sender<IndicatorEvent>& indicator_events;
};

// Starts a session from a verified request: finds the primary display, asks
// the local user, and only after a Yes opens the gate, starts the input
// adapter and the indicator, and fills the slot. With a session already in
// the slot this is a refresh of it instead. `now_seconds` is the clock
// reading the request was verified against. Nothing is kept from a start
// that fails.
Result<void, CommandError> start_session(SessionSlot& slot,
                                         const session_ticket::VerifiedSessionRequest& request,
                                         const SessionStartServices& services,
                                         std::uint64_t now_seconds);

}  // namespace tandomar::native_host

#endif  // TANDOMAR_NATIVE_HOST_SESSION_SESSION_START_H_
