#ifndef TANDOMAR_NATIVE_HOST_SESSION_SESSION_REFRESH_H_
#define TANDOMAR_NATIVE_HOST_SESSION_SESSION_REFRESH_H_

#include <cstdint>

#include "common/result.h"
#include "native_host/host_errors.h"
#include "native_host/session/active_session.h"
#include "session_ticket/session_request.h"

namespace tandomar::native_host {

// A session-start request for the session already running: a new ticket
// for the same session, requester, permissions and display moves the lease.
// The local user is not asked again. On failure the session is left
// exactly as it was.
Result<void, CommandError> refresh_session(ActiveSession& session,
                                           const session_ticket::VerifiedSessionRequest& request,
                                           std::uint64_t now_seconds);

}  // namespace tandomar::native_host

#endif  // TANDOMAR_NATIVE_HOST_SESSION_SESSION_REFRESH_H_
