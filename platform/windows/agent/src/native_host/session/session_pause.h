#ifndef TANDOMAR_NATIVE_HOST_SESSION_SESSION_PAUSE_H_
#define TANDOMAR_NATIVE_HOST_SESSION_SESSION_PAUSE_H_

#include <optional>
#include <string_view>

#include "common/result.h"
#include "native_host/session/active_session.h"
#include "native_host/message_catalogue.h"

namespace tandomar::native_host {

// The pause and session-pause commands. With a session identifier, it must
// equal the session's identifier text byte for byte.
Result<void, CommandError> set_session_paused(SessionSlot& slot,
                                              std::optional<std::string_view> session_id,
                                              bool paused);

// The local user's Pause or Resume from the indicator: applied only to an
// active session, otherwise dropped.
void apply_local_pause(SessionSlot& slot, bool paused);

}  // namespace tandomar::native_host

#endif  // TANDOMAR_NATIVE_HOST_SESSION_SESSION_PAUSE_H_
