#ifndef TANDOMAR_NATIVE_HOST_SESSION_SESSION_PAUSE_H_
#define TANDOMAR_NATIVE_HOST_SESSION_SESSION_PAUSE_H_

#include <optional>
#include <string_view>

#include "common/result.h"
#include "native_host/message_catalogue.h"
#include "native_host/session/active_session.h"

// Pausing and resuming remote input. Whoever changes the paused flag, the
// indicator is told the new value, so that the window the local user
// trusts never shows "paused" while input flows.
namespace tandomar::native_host {

// Writes the paused flag and shows it in the indicator; pausing first lets
// go of all held input.
void change_pause(ActiveSession& session, bool paused);

// The pause and session-pause commands. With a session identifier, it must
// equal the session's identifier text byte for byte.
Result<void, CommandError> set_session_paused(SessionSlot& slot,
                                              std::optional<std::string_view> session_id,
                                              bool paused);

// After Windows refused input, or input could not be applied: everything
// is let go, an active session is paused, and the indicator says so.
void pause_after_input_failure(ActiveSession& session);

}  // namespace tandomar::native_host

#endif  // TANDOMAR_NATIVE_HOST_SESSION_SESSION_PAUSE_H_
