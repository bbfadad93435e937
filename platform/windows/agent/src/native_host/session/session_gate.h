#ifndef TANDOMAR_NATIVE_HOST_SESSION_SESSION_GATE_H_
#define TANDOMAR_NATIVE_HOST_SESSION_SESSION_GATE_H_

#include <cstdint>
#include <optional>
#include <string>

#include "common/byte_array.h"
#include "common/result.h"
#include "input/replay_window.h"
#include "native_protocol/text_encodings.h"
#include "session_ticket/session_request.h"

// The small state machine inside a session that decides whether input may
// flow. The local user's Yes is asked before any gate exists; a gate opens
// only after it, already holding its grant, and the grant ends by stop,
// remote stop or expiry.
namespace tandomar::native_host {

enum class GateState : std::uint8_t { Idle, Active, Ended };

enum class GateEndReason : std::uint8_t { Stopped = 0, RemoteStop = 1, Expired = 2, None = 255 };

struct GateRequest {
  std::string requester_name;
  native_protocol::Uuid session_id{};
  native_protocol::Uuid requester_device_id{};
  Bytes32 requester_identity_fingerprint{};
  std::uint64_t lease_expiry = 0;  // whole seconds since 1970
  std::uint32_t requested_permissions = 0;
};

struct SessionGrant {
  std::string requester_name;
  native_protocol::Uuid session_id{};
  native_protocol::Uuid requester_device_id{};
  Bytes32 requester_identity_fingerprint{};
  std::uint64_t permission_epoch = 0;
  std::uint64_t lease_expiry = 0;  // whole seconds since 1970
  std::uint32_t granted_permissions = 0;
};

struct SessionGate {
  // New with every gate; within one grant no event sequence is applied twice.
  std::optional<input::ReplayWindow> replay_window;
  std::optional<SessionGrant> grant;  // present exactly while Active
  // Paused by the remote side, by an input failure or by the gate's end;
  // the remote side may lift it. The local user's own pause is kept apart,
  // on the session.
  bool paused = false;
  GateState state = GateState::Idle;
  GateEndReason end_reason = GateEndReason::None;
};

// Callers turn each rejection into its own fixed sentence.
enum class GateRejection : std::uint8_t {
  InvalidRequest,  // no visible requester name, a name too long, or no lease
  Expired,         // the lease has passed
};

// The one lease rule: a lease has passed from its expiry second on.
inline bool lease_has_passed(std::uint64_t lease_expiry, std::uint64_t now_seconds) {
  return now_seconds >= lease_expiry;
}
inline bool lease_has_passed(const SessionGrant& grant, std::uint64_t now_seconds) {
  return lease_has_passed(grant.lease_expiry, now_seconds);
}

// A gate for a request the local user has said Yes to: checks the request
// and grants its permissions with epoch 1, unpaused, unless its lease has
// passed at `now_seconds`.
Result<SessionGate, GateRejection> open_gate(GateRequest request, std::uint64_t now_seconds);
void end_gate(SessionGate& gate, GateEndReason reason);

// What the gate is asked for on behalf of a verified session-start request.
GateRequest gate_request_for(const session_ticket::VerifiedSessionRequest& request);

}  // namespace tandomar::native_host

#endif  // TANDOMAR_NATIVE_HOST_SESSION_SESSION_GATE_H_
