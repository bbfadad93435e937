#ifndef TANDOMAR_SESSION_TICKET_SESSION_REQUEST_H_
#define TANDOMAR_SESSION_TICKET_SESSION_REQUEST_H_

#include <cstdint>
#include <string>
#include <vector>

#include "common/byte_array.h"
#include "common/result.h"
#include "native_protocol/messages.h"
#include "session_ticket/ticket_signature.h"
#include "session_ticket/ticket_validation.h"

// Turns a session-start request into a verified request for the session, or
// into one of four rejections. Nothing is remembered here.
namespace tandomar::session_ticket {

// How far ahead of now a lease may end.
inline constexpr std::uint64_t MAX_LEASE_AHEAD_MS = 330000;

enum class SessionRequestRejection : std::uint8_t {
  RequestInvalid,
  TicketInvalid,
  KeyInvalid,
  PermissionsMismatch,
};

// What the session is started from. Of the ticket, only the session id,
// the requester, the permissions, the display id and the digest get here.
struct VerifiedSessionRequest {
  std::string requester_name;  // as received, not trimmed
  Uuid session_id{};
  Uuid requester_device_id{};
  Bytes32 requester_identity_fingerprint{};
  std::uint64_t lease_expires_at_s = 0;  // the request's milliseconds, rounded up
  // The ticket's permissions, one bit per name; the page asked for exactly these.
  std::uint32_t permission_bits = 0;
  std::vector<native_protocol::PermissionName> permissions;
  std::string session_id_text;
  std::string display_id;
  std::string requester_identity_fingerprint_text;  // lowercase hex
  Bytes32 ticket_digest{};
};

// The page must ask for exactly what the ticket grants, in the ticket's
// (ascending) order, with the screen and without gamepads. A permission
// value outside the names makes the ticket invalid.
Result<void, SessionRequestRejection> check_requested_permissions(
    const std::vector<native_protocol::PermissionName>& requested, const SessionTicket& ticket);

// Checks the request's own fields and key metadata, decodes the ticket,
// verifies its signature and fields against this device and `now_ms`, and
// matches the page's permissions against the ticket's. The first failing
// check decides the rejection.
Result<VerifiedSessionRequest, SessionRequestRejection> verify_session_request(
    const native_protocol::SessionStartCommand& request, const Uuid& target_device_id,
    const Bytes32& target_identity_fingerprint, std::uint64_t now_ms);

}  // namespace tandomar::session_ticket

#endif  // TANDOMAR_SESSION_TICKET_SESSION_REQUEST_H_
