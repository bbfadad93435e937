#include "native_host/session/session_gate.h"

#include "native_protocol/display_text.h"

namespace tandomar::native_host {

Result<void, GateRejection> request_grant(SessionGate& gate, GateRequest request) {
  if (gate.state == GateState::Pending || gate.state == GateState::Active) {
    return fail(GateRejection::WrongState);
  }
  if (!native_protocol::has_visible_content(request.requester_name) ||
      request.requester_name.size() > native_protocol::MAX_DISPLAY_NAME_BYTES ||
      request.lease_expiry == 0) {
    return fail(GateRejection::InvalidRequest);
  }
  gate.pending = std::move(request);
  gate.grant.reset();
  gate.replay_window.reset();
  gate.paused = false;
  gate.state = GateState::Pending;
  gate.end_reason = GateEndReason::None;
  return {};
}

Result<SessionGrant, GateRejection> accept_grant(SessionGate& gate,
                                                 std::uint32_t granted_permissions,
                                                 std::uint64_t now_seconds) {
  if (gate.state != GateState::Pending || !gate.pending) return fail(GateRejection::WrongState);
  if (lease_has_passed(gate.pending->lease_expiry, now_seconds)) {
    gate.pending.reset();
    gate.state = GateState::Ended;
    gate.end_reason = GateEndReason::Expired;
    return fail(GateRejection::Expired);
  }
  if ((granted_permissions & ~gate.pending->requested_permissions) != 0) {
    return fail(GateRejection::NotPermitted);
  }
  GateRequest request = std::move(*gate.pending);
  gate.pending.reset();
  gate.grant = SessionGrant{std::move(request.requester_name),
                            request.session_id,
                            request.requester_device_id,
                            request.requester_identity_fingerprint,
                            /*permission_epoch=*/1,
                            request.lease_expiry,
                            granted_permissions};
  gate.state = GateState::Active;
  return *gate.grant;
}

void end_gate(SessionGate& gate, GateEndReason reason) {
  gate.pending.reset();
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
