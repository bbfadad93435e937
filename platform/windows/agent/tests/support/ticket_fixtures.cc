#include "support/ticket_fixtures.h"

#include <gtest/gtest.h>
#include <chrono>
#include <nlohmann/json.hpp>

#include "common/byte_array.h"
#include "native_protocol/text_encodings.h"
#include "support/host_fixtures.h"

namespace tandomar::testing {
namespace {

std::string counting_bytes(int first, int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += static_cast<char>(first + i);
  return bytes;
}

std::string uuid_bytes(std::string_view text) {
  const native_protocol::Uuid uuid = *native_protocol::parse_uuid_text(text);
  return std::string(uuid.begin(), uuid.end());
}

}  // namespace

const ticket_issuer::SigningKey& ticket_signing_key() {
  static const ticket_issuer::SigningKey key =
      ticket_issuer::SigningKey::from_seed(*to_byte_array<32>(counting_bytes(0x70, 32)));
  return key;
}

session_ticket::SessionTicket valid_session_ticket() {
  session_ticket::SessionTicket ticket;
  ticket.set_session_id(uuid_bytes(SESSION_ID));
  ticket.mutable_requester()->set_device_id(uuid_bytes(REQUESTER_DEVICE_ID));
  ticket.mutable_requester()->set_identity_key_fingerprint_sha256(counting_bytes(0x40, 32));
  ticket.mutable_target()->set_device_id(uuid_bytes(DEVICE_ID));
  // DEVICE_FINGERPRINT is the bytes 0x01..0x20.
  ticket.mutable_target()->set_identity_key_fingerprint_sha256(counting_bytes(0x01, 32));
  ticket.set_role(session_ticket::TICKET_ROLE_CONTROLLER);
  ticket.add_permissions(session_ticket::VIEW_SCREEN);
  ticket.add_permissions(session_ticket::SEND_POINTER);
  ticket.add_entitlements("remote-control");
  ticket.set_display_id("primary");
  ticket.set_approval_mode(session_ticket::APPROVAL_MODE_LOCAL_USER);
  ticket.set_issued_at_unix_s(TICKET_NOW_S - 10);
  ticket.set_expires_at_unix_s(TICKET_NOW_S + 110);
  ticket.set_nonce(counting_bytes(0xA0, 32));
  ticket.set_protocol_major(1);
  ticket.set_signing_key_id(std::string(TICKET_KEY_ID));
  ticket.set_requester_dtls_fingerprint_sha256(counting_bytes(0x10, 32));
  ticket.set_target_dtls_fingerprint_sha256(counting_bytes(0x30, 32));
  return ticket;
}

session_ticket::TicketExpectations valid_ticket_expectations() {
  const session_ticket::SessionTicket ticket = valid_session_ticket();
  return {*to_byte_array<16>(ticket.session_id()),
          *to_byte_array<16>(ticket.requester().device_id()),
          *to_byte_array<16>(ticket.target().device_id()),
          *to_byte_array<32>(ticket.requester().identity_key_fingerprint_sha256()),
          *to_byte_array<32>(ticket.target().identity_key_fingerprint_sha256()),
          TICKET_NOW_S,
          session_ticket::SUPPORTED_PROTOCOL_MAJOR};
}

native_protocol::SessionStartCommand session_start_request(std::string signed_ticket) {
  native_protocol::SessionStartCommand request;
  request.session_id = std::string(SESSION_ID);
  request.requester_name = "Remote helper";
  request.permissions = {native_protocol::PermissionName::ViewScreen,
                         native_protocol::PermissionName::SendPointer};
  request.lease_expires_at = TICKET_NOW_MS + 300'000;
  request.signed_ticket = std::move(signed_ticket);
  request.ticket_key.key_id = std::string(TICKET_KEY_ID);
  request.ticket_key.algorithm = "Ed25519";
  request.ticket_key.public_key = native_protocol::encode_base64url(ticket_signing_key().public_key());
  request.ticket_key.encoding = "raw-base64url";
  return request;
}

native_protocol::SessionStartCommand valid_session_start_request() {
  return session_start_request(ticket_issuer::issue_signed_ticket(valid_session_ticket(), ticket_signing_key()));
}

session_ticket::VerifiedSessionRequest verified_session_request() {
  auto verified = session_ticket::verify_session_request(
      valid_session_start_request(), *native_protocol::parse_uuid_text(DEVICE_ID),
      *to_byte_array<32>(counting_bytes(0x01, 32)), TICKET_NOW_MS);
  EXPECT_TRUE(verified);
  return std::move(verified).value();
}

native_protocol::SessionStartCommand current_session_start(
    std::vector<native_protocol::PermissionName> permissions,
    const std::function<void(std::string&)>& tamper) {
  const auto now_ms = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
  session_ticket::SessionTicket ticket = valid_session_ticket();
  ticket.set_issued_at_unix_s(now_ms / 1000 - 5);
  ticket.set_expires_at_unix_s(now_ms / 1000 + 115);
  ticket.clear_permissions();
  // The ticket numbers permissions from 1, the wire names from 0.
  for (const auto permission : permissions) ticket.add_permissions(static_cast<session_ticket::TicketPermission>(static_cast<int>(permission) + 1));
  std::string ticket_bytes = ticket.SerializeAsString();
  tamper(ticket_bytes);
  native_protocol::SessionStartCommand request = session_start_request(ticket_issuer::base64url(
      ticket_issuer::signed_ticket_bytes(ticket_bytes, ticket_signing_key().sign(ticket_bytes))));
  request.permissions = std::move(permissions);
  request.lease_expires_at = now_ms + 300'000;
  return request;
}

std::string session_start_json(const native_protocol::SessionStartCommand& request) {
  nlohmann::ordered_json permissions = nlohmann::ordered_json::array();
  for (const auto permission : request.permissions) {
    permissions.push_back(native_protocol::permission_wire_name(permission));
  }
  const nlohmann::ordered_json command = {
      {"type", "session-start"},
      {"sessionId", request.session_id},
      {"requesterName", request.requester_name},
      {"permissions", permissions},
      {"leaseExpiresAt", request.lease_expires_at},
      {"signedTicket", request.signed_ticket},
      {"ticketKey",
       {{"keyId", request.ticket_key.key_id},
        {"algorithm", request.ticket_key.algorithm},
        {"publicKey", request.ticket_key.public_key},
        {"encoding", request.ticket_key.encoding}}}};
  return command.dump();
}

std::string bytes_of(std::initializer_list<int> values) {
  std::string bytes;
  for (const int value : values) bytes += static_cast<char>(value);
  return bytes;
}

}  // namespace tandomar::testing
