#ifndef TANDOMAR_NATIVE_HOST_SESSION_SESSION_PAUSE_H_
#define TANDOMAR_NATIVE_HOST_SESSION_SESSION_PAUSE_H_

#include <optional>
#include <string_view>

#include "common/result.h"
#include "native_host/host_errors.h"
#include "native_host/session/active_session.h"

// Pausing and resuming remote input: the one owner of both pauses. The
// remote side's pause (and the pause after an input failure) lives on the
// gate and the remote side may lift it; the local user's hold lives on the
// session and only the local user lifts it. Whoever changes either, the
// indicator's status line is told whether remote input is paused, so that
// the window the local user trusts never shows "paused" while input flows.
namespace tandomar::native_host {

// Whether remote input is paused, for any reason.
bool input_paused(const ActiveSession& session);

// The local user's Pause and Resume from the indicator. Setting the hold
// lets go of all held input.
void set_local_hold(ActiveSession& session, bool held);

// The remote side's pause or resume (commands and control events). A
// resume is refused while the local user holds the session paused; then
// nothing changes. Pausing lets go of all held input.
Result<void, CommandError> set_remote_pause(ActiveSession& session, bool paused);

// The pause and session-pause commands. With a session identifier, it must
// equal the session's identifier text byte for byte.
Result<void, CommandError> set_session_paused(SessionSlot& slot,
                                              std::optional<std::string_view> session_id,
                                              bool paused);

// After Windows refused input, or input could not be applied: everything
// is let go, an active session is paused, and the indicator says so.
void pause_after_input_failure(ActiveSession& session);

// Tells the indicator's status line what input_paused() says now.
void show_pause(ActiveSession& session);

}  // namespace tandomar::native_host

#endif  // TANDOMAR_NATIVE_HOST_SESSION_SESSION_PAUSE_H_
