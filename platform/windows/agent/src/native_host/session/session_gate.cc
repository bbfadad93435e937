#include "native_host/session/session_gate.h"

#include <utility>

#include "native_protocol/display_text.h"

namespace tandomar::native_host {

Result<SessionGate, GateRejection> open_gate(GateRequest request, std::uint64_t now_seconds) {
  if (!native_protocol::has_visible_content(request.requester_name) ||
      request.requester_name.size() > native_protocol::MAX_DISPLAY_NAME_BYTES ||
      request.lease_expiry == 0) {
    return fail(GateRejection::InvalidRequest);
  }
  if (lease_has_passed(request.lease_expiry, now_seconds)) return fail(GateRejection::Expired);
  SessionGate gate;
  gate.grant = SessionGrant{std::move(request.requester_name),
                            request.session_id,
                            request.requester_device_id,
                            request.requester_identity_fingerprint,
                            /*permission_epoch=*/1,
                            request.lease_expiry,
                            request.requested_permissions};
  gate.state = GateState::Active;
  return gate;
}

void end_gate(SessionGate& gate, GateEndReason reason) {
  gate.grant.reset();
  gate.paused = true;
  gate.state = GateState::Ended;
  gate.end_reason = reason;
}

GateRequest gate_request_for(const session_ticket::VerifiedSessionRequest& request) {
  return GateRequest{request.requester_name,      request.session_id,
                     request.requester_device_id, request.requester_identity_fingerprint,
                     request.lease_expires_at_s,  request.permission_bits};
}

}  // namespace tandomar::native_host
