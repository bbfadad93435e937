#include "native_host/session/session_refresh.h"

#include <utility>

#include "native_host/session/session_pause.h"

namespace tandomar::native_host {
namespace {

// Only the lease and the requester's name may change: anything else needs a
// new session and with it a new Yes from the local user.
bool is_same_grant(const ActiveSession& session, const SessionGrant& grant,
                   const session_ticket::VerifiedSessionRequest& request) {
  return request.session_id == session.session_id &&
         request.requester_device_id == grant.requester_device_id &&
         request.requester_identity_fingerprint == grant.requester_identity_fingerprint &&
         request.permission_bits == grant.granted_permissions &&
         request.display_id == session.display_id;
}

}  // namespace

Result<void, CommandError> refresh_session(ActiveSession& session,
                                           const session_ticket::VerifiedSessionRequest& request,
                                           std::uint64_t now_seconds) {
  if (!session.gate.grant) return fail(CommandError::SessionGateUnavailable);
  if (!is_same_grant(session, *session.gate.grant, request)) {
    return fail(CommandError::RefreshDifferentRequester);
  }
  // A ticket refreshes at most once in a row, and never the session it
  // started.
  if (request.ticket_digest == session.ticket_digest) {
    return fail(CommandError::RefreshTicketAlreadyUsed);
  }
  Result<SessionGate, GateRejection> gate = open_gate(gate_request_for(request), now_seconds);
  if (!gate) {
    return fail(gate.error() == GateRejection::Expired ? CommandError::RefreshGrantRejected
                                                       : CommandError::RefreshRequestRejected);
  }
  // The old gate goes whole: its grant, its replay window and the remote
  // side's pause. The local user's hold is the session's and stays.
  session.gate = std::move(gate).value();
  session.ticket_digest = request.ticket_digest;
  show_pause(session);
  session.indicator.show_expiry(request.lease_expires_at_s);
  return {};
}

}  // namespace tandomar::native_host
