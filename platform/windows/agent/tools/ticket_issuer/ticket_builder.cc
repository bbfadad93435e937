/*
 * Turns TicketContents into a SessionTicket protobuf, signs it into a MintedTicket, and converts
 * minted tickets and session-start requests to and from the JSON members the extension uses. Byte
 * arrays go into protobuf bytes fields as raw strings, and permissions are renumbered between the
 * wire enum and the ticket enum. The ticketKey record is written with the same four members
 * wherever it appears. build_session_ticket comes first, mint_ticket signs exactly the ticket it
 * is given, and session_start_request then copies the minted texts unchanged.
 */
#include "ticket_issuer/ticket_builder.h"

#include <sodium.h>

#include <chrono>
#include <cstdlib>
#include <utility>

namespace tandomar::ticket_issuer {
namespace {

// Copies the N raw bytes one for one, zero bytes included, so a 16-byte UUID gives a 16-character
// string.
template <std::size_t N>
std::string bytes_text(const ByteArray<N>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

void set_binding(session_ticket::DeviceBinding& binding, const native_protocol::Uuid& device_id,
                 const Bytes32& identity_fingerprint) {
  binding.set_device_id(bytes_text(device_id));
  binding.set_identity_key_fingerprint_sha256(bytes_text(identity_fingerprint));
}

nlohmann::ordered_json ticket_key_json(const native_protocol::TicketKeyMetadata& key) {
  return {{"keyId", key.key_id},
          {"algorithm", key.algorithm},
          {"publicKey", key.public_key},
          {"encoding", key.encoding}};
}

// Returns nothing rather than throwing when `object` is not an object, the member is absent or it
// holds a non-string, so callers may pass null.
std::optional<std::string> text_member(const nlohmann::ordered_json& object, const char* name) {
  if (!object.is_object()) return std::nullopt;
  const auto found = object.find(name);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

}  // namespace

session_ticket::SessionTicket build_session_ticket(const TicketContents& contents) {
  session_ticket::SessionTicket ticket;
  ticket.set_session_id(bytes_text(contents.session_id));
  set_binding(*ticket.mutable_requester(), contents.requester_device_id,
              contents.requester_identity_fingerprint);
  set_binding(*ticket.mutable_target(), contents.target_device_id,
              contents.target_identity_fingerprint);
  ticket.set_role(contents.role);
  // Permissions and entitlements are copied in the order given, without sorting, so whoever fills
  // TicketContents decides their order.
  for (const auto permission : contents.permissions) {
    ticket.add_permissions(ticket_permission(permission));
  }
  for (const std::string& entitlement : contents.entitlements) {
    ticket.add_entitlements(entitlement);
  }
  ticket.set_display_id(contents.display_id);
  ticket.set_approval_mode(contents.approval_mode);
  ticket.set_issued_at_unix_s(contents.issued_at_s);
  // Expiry is derived, not given: a ticket issued at 1000 with a lifetime of 120 expires at 1120.
  ticket.set_expires_at_unix_s(contents.issued_at_s + contents.lifetime_s);
  ticket.set_nonce(bytes_text(contents.nonce));
  ticket.set_protocol_major(contents.protocol_major);
  ticket.set_signing_key_id(contents.signing_key_id);
  ticket.set_requester_dtls_fingerprint_sha256(bytes_text(contents.requester_dtls_fingerprint));
  ticket.set_target_dtls_fingerprint_sha256(bytes_text(contents.target_dtls_fingerprint));
  return ticket;
}

session_ticket::TicketPermission ticket_permission(native_protocol::PermissionName permission) {
  // Shifts by one: a permission whose enum value is 0 becomes ticket value 1, value 1 becomes 2,
  // and so on.
  return static_cast<session_ticket::TicketPermission>(static_cast<int>(permission) + 1);
}

native_protocol::TicketKeyMetadata ticket_key_metadata(const SigningKey& key, std::string key_id) {
  return {std::move(key_id), TICKET_KEY_ALGORITHM,
          native_protocol::encode_base64url(key.public_key()), TICKET_KEY_ENCODING};
}

MintedTicket mint_ticket(const session_ticket::SessionTicket& ticket, const SigningKey& key) {
  // to_byte_array<16> yields nothing unless the ticket's session id holds exactly 16 bytes; the
  // text is then left empty while the ticket is still signed.
  const std::optional<native_protocol::Uuid> session_id = to_byte_array<16>(ticket.session_id());
  return {session_id ? native_protocol::format_uuid_text(*session_id) : std::string(),
          issue_signed_ticket(ticket, key), ticket_key_metadata(key, ticket.signing_key_id())};
}

native_protocol::SessionStartCommand session_start_request(
    const MintedTicket& minted, std::string requester_name,
    std::vector<native_protocol::PermissionName> permissions, std::uint64_t lease_expires_at_ms) {
  native_protocol::SessionStartCommand request;
  request.session_id = minted.session_id;
  request.requester_name = std::move(requester_name);
  request.permissions = std::move(permissions);
  request.lease_expires_at = lease_expires_at_ms;
  request.signed_ticket = minted.signed_ticket;
  request.ticket_key = minted.ticket_key;
  return request;
}

nlohmann::ordered_json minted_ticket_json(const MintedTicket& minted) {
  return {{"sessionId", minted.session_id},
          {"signedTicket", minted.signed_ticket},
          {"ticketKey", ticket_key_json(minted.ticket_key)}};
}

std::optional<MintedTicket> minted_ticket_from_json(const nlohmann::ordered_json& json) {
  const auto session_id = text_member(json, "sessionId");
  const auto signed_ticket = text_member(json, "signedTicket");
  // value() throws on a non-object, hence the check; a missing ticketKey becomes null, which
  // text_member treats as absent.
  const nlohmann::ordered_json key =
      json.is_object() ? json.value("ticketKey", nlohmann::ordered_json()) : nullptr;
  const auto key_id = text_member(key, "keyId");
  const auto algorithm = text_member(key, "algorithm");
  const auto public_key = text_member(key, "publicKey");
  const auto encoding = text_member(key, "encoding");
  // All six texts must be present, and their content is not examined further here.
  if (!session_id || !signed_ticket || !key_id || !algorithm || !public_key || !encoding) {
    return std::nullopt;
  }
  return MintedTicket{*session_id, *signed_ticket, {*key_id, *algorithm, *public_key, *encoding}};
}

nlohmann::ordered_json session_start_json(const native_protocol::SessionStartCommand& request) {
  nlohmann::ordered_json permissions = nlohmann::ordered_json::array();
  for (const auto permission : request.permissions) {
    // Permissions are written as wire names, in the request's order.
    permissions.push_back(native_protocol::permission_wire_name(permission));
  }
  return {{"type", "session-start"},
          {"sessionId", request.session_id},
          {"requesterName", request.requester_name},
          {"permissions", permissions},
          {"leaseExpiresAt", request.lease_expires_at},
          {"signedTicket", request.signed_ticket},
          {"ticketKey", ticket_key_json(request.ticket_key)}};
}

Bytes32 random_bytes32() {
  // libsodium must be initialised before randombytes_buf; sodium_init may be called repeatedly,
  // and a failure aborts instead of handing back unfilled bytes.
  if (sodium_init() < 0) std::abort();
  Bytes32 bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  return bytes;
}

std::uint64_t unix_milliseconds_now() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(
      duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

}  // namespace tandomar::ticket_issuer
