/*
 * Checks a session-start request in a fixed order and builds the verified request a session starts
 * from. The request's own fields are checked first. Next come the outer signed wrapper and the
 * inner ticket, both decoded from base64url, then the public key. The signature and ticket fields
 * are then verified against this device and the time, and the requested permissions are compared
 * with those granted. Each helper maps its failure to a single rejection, and the earliest failure
 * is returned.
 */
#include "session_ticket/session_request.h"

#include <algorithm>
#include <optional>

#include "common/byte_array.h"
#include "common/saturating.h"
#include "common/time_units.h"
#include "native_protocol/display_text.h"
#include "native_protocol/text_encodings.h"
#include "session_ticket/ticket_codec.h"

namespace tandomar::session_ticket {
namespace {

using native_protocol::PermissionName;
using Rejection = SessionRequestRejection;

// The request's permission list may hold at most this many entries; an empty list is refused as
// well.
constexpr std::size_t MAX_REQUESTED_PERMISSIONS = 16;
constexpr std::size_t PUBLIC_KEY_BYTES = 32;

// The request's own fields and the key metadata, before any ticket byte is
// looked at.
Result<Uuid, Rejection> check_request_fields(const native_protocol::SessionStartCommand& request,
                                             std::uint64_t now_ms) {
  // The lease must end strictly after now and at most MAX_LEASE_AHEAD_MS later: with now_ms 1000,
  // values 1001 through 331000 pass. saturating_add keeps the bound from wrapping near the top of
  // uint64.
  const bool valid =
      native_protocol::is_valid_display_name(request.requester_name) &&
      !request.permissions.empty() && request.permissions.size() <= MAX_REQUESTED_PERMISSIONS &&
      now_ms < request.lease_expires_at &&
      request.lease_expires_at <= saturating_add(now_ms, MAX_LEASE_AHEAD_MS) &&
      request.ticket_key.algorithm == "Ed25519" && request.ticket_key.encoding == "raw-base64url" &&
      is_printable_token(request.ticket_key.key_id);
  if (!valid) return fail(Rejection::RequestInvalid);
  const std::optional<Uuid> session_id = native_protocol::parse_uuid_text(request.session_id);
  if (!session_id) return fail(Rejection::RequestInvalid);
  return *session_id;
}

struct DecodedTicket {
  SignedSessionTicket signed_ticket;
  Uuid requester_device_id{};
  Bytes32 requester_identity_fingerprint{};
};

Result<DecodedTicket, Rejection> decode_ticket(std::string_view signed_ticket_text) {
  const auto bytes = native_protocol::decode_base64url(signed_ticket_text, MAX_TICKET_BYTES);
  if (!bytes) return fail(Rejection::TicketInvalid);
  const std::string_view input(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  Result<SignedSessionTicket, TicketDecodeError> signed_ticket =
      decode_signed_session_ticket(input, MAX_TICKET_BYTES);
  if (!signed_ticket) return fail(Rejection::TicketInvalid);
  Result<SessionTicket, TicketDecodeError> ticket =
      decode_session_ticket(signed_ticket->ticket(), MAX_TICKET_BYTES);
  if (!ticket) return fail(Rejection::TicketInvalid);
  // The requester is whoever the ticket says; the signature and the second
  // decoding then have to agree with it.
  const DeviceBinding& requester = ticket->requester();
  // These fields are read before has_requester is tested; the combined test below refuses the
  // ticket if the requester is absent or either field fails its size conversion.
  const std::optional<Uuid> device_id = to_byte_array<16>(requester.device_id());
  const std::optional<Bytes32> fingerprint =
      to_byte_array<32>(requester.identity_key_fingerprint_sha256());
  if (!ticket->has_requester() || !device_id || !fingerprint) return fail(Rejection::TicketInvalid);
  return DecodedTicket{std::move(*signed_ticket), *device_id, *fingerprint};
}

Result<Bytes32, Rejection> decode_public_key(std::string_view text) {
  const auto bytes = native_protocol::decode_base64url(text, PUBLIC_KEY_BYTES);
  // Malformed base64url or an over-long key counts as a bad ticket, not a bad key.
  if (!bytes) return fail(Rejection::TicketInvalid);
  // The decoder stops past 32 bytes, so only a short key is left here.
  const std::optional<Bytes32> key = to_byte_array<PUBLIC_KEY_BYTES>(*bytes);
  if (!key) return fail(Rejection::KeyInvalid);
  return *key;
}

}  // namespace

Result<VerifiedSessionRequest, SessionRequestRejection> verify_session_request(
    const native_protocol::SessionStartCommand& request, const Uuid& target_device_id,
    const Bytes32& target_identity_fingerprint, std::uint64_t now_ms) {
  Result<Uuid, Rejection> session_id = check_request_fields(request, now_ms);
  if (!session_id) return fail(session_id.error());
  Result<DecodedTicket, Rejection> decoded = decode_ticket(request.signed_ticket);
  if (!decoded) return fail(decoded.error());
  Result<Bytes32, Rejection> key = decode_public_key(request.ticket_key.public_key);
  if (!key) return fail(key.error());

  // The expected requester is taken from the ticket itself, while the target must be this device,
  // so the signature check binds the ticket to both.
  const TicketExpectations expected{*session_id,
                                    decoded->requester_device_id,
                                    target_device_id,
                                    decoded->requester_identity_fingerprint,
                                    target_identity_fingerprint,
                                    whole_seconds(now_ms),
                                    SUPPORTED_PROTOCOL_MAJOR};
  Result<VerifiedTicket, TicketError> verified =
      verify_ticket_signature(decoded->signed_ticket, request.ticket_key.key_id, *key, expected);
  // Whatever TicketErrorKind caused it, a signature or field failure becomes TicketInvalid.
  if (!verified) return fail(Rejection::TicketInvalid);
  if (Result<void, Rejection> matched =
          check_requested_permissions(request.permissions, verified->ticket);
      !matched) {
    return fail(matched.error());
  }

  VerifiedSessionRequest result;
  result.requester_name = request.requester_name;
  result.session_id = *session_id;
  result.requester_device_id = decoded->requester_device_id;
  result.requester_identity_fingerprint = decoded->requester_identity_fingerprint;
  // Rounded up from the request's milliseconds: 1500 gives 2 and 2000 gives 2.
  result.lease_expires_at_s = seconds_rounded_up(request.lease_expires_at);
  result.permission_bits = verified->permission_bits;
  // This list is the same as the ticket's, because check_requested_permissions required the two to
  // be equal.
  result.permissions = request.permissions;
  result.session_id_text = native_protocol::format_uuid_text(*session_id);
  result.display_id = verified->ticket.display_id();
  result.requester_identity_fingerprint_text =
      native_protocol::encode_hex_lower(result.requester_identity_fingerprint);
  result.ticket_digest = verified->ticket_digest;
  return result;
}

Result<void, SessionRequestRejection> check_requested_permissions(
    const std::vector<PermissionName>& requested, const SessionTicket& ticket) {
  std::vector<PermissionName> granted;
  // Ticket values start at 1, so value 1 maps to enumerator 0; zero, negatives and anything above
  // PERMISSION_NAME_COUNT make the ticket invalid.
  for (const int value : ticket.permissions()) {
    if (value < 1 || value > native_protocol::PERMISSION_NAME_COUNT)
      return fail(Rejection::TicketInvalid);
    granted.push_back(static_cast<PermissionName>(value - 1));
  }
  const auto has = [&](PermissionName permission) {
    return std::find(requested.begin(), requested.end(), permission) != requested.end();
  };
  // Vector equality requires the same names, count and order, so a request listing the granted
  // names in another order is refused. `has` then needs ViewScreen present and SendGamepad absent.
  if (requested != granted || !has(PermissionName::ViewScreen) ||
      has(PermissionName::SendGamepad)) {
    return fail(Rejection::PermissionsMismatch);
  }
  return {};
}

}  // namespace tandomar::session_ticket
