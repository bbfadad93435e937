/*
 * Builds the signed tickets and session-start requests the agent tests feed to the host.
 * counting_bytes fills each fingerprint, nonce and key seed, and uuid turns the header's id
 * strings into binary ids. valid_session_ticket is the base: the other builders sign it with
 * ticket_signing_key(), wrap it through session_start_request, and then overwrite request fields
 * to match what they changed. Every builder except current_session_start uses the fixed clock
 * TICKET_NOW_MS; current_session_start reads the real clock.
 */
#include "support/ticket_fixtures.h"

#include <gtest/gtest.h>

#include "common/byte_array.h"
#include "common/time_units.h"
#include "native_protocol/text_encodings.h"
#include "support/host_fixtures.h"
#include "ticket_issuer/ticket_builder.h"

namespace tandomar::testing {
namespace {

// Bytes first, first + 1, ... : distinct, recognisable and never all zero.
Bytes32 counting_bytes(int first) {
  Bytes32 bytes{};
  // The cast keeps the low byte, so a sum above 255 wraps; the seeds used here (0x01 to 0xC0, plus
  // 31) stay below that.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(first + i);
  return bytes;
}

native_protocol::Uuid uuid(std::string_view text) {
  return *native_protocol::parse_uuid_text(text);
}

}  // namespace

// A function-local static, built once on first use, so every caller gets the same key;
// stranger_signing_key differs only in its seed, 0xC0 instead of 0x70.
const ticket_issuer::SigningKey& ticket_signing_key() {
  static const ticket_issuer::SigningKey key =
      ticket_issuer::SigningKey::from_seed(counting_bytes(0x70));
  return key;
}

// Joined by plain string concatenation; the public key text comes from ticket_key_metadata for the
// same key and id.
std::string trusted_ticket_key_json(const ticket_issuer::SigningKey& key, std::string_view key_id) {
  return R"({"keyId":")" + std::string(key_id) + R"(","publicKey":")" +
         ticket_issuer::ticket_key_metadata(key, std::string(key_id)).public_key + R"("})";
}

std::string pinned_config_json() {
  return config_json_with_trusted_keys(
      "[" + trusted_ticket_key_json(ticket_signing_key(), TICKET_KEY_ID) + "]");
}

const ticket_issuer::SigningKey& stranger_signing_key() {
  static const ticket_issuer::SigningKey key =
      ticket_issuer::SigningKey::from_seed(counting_bytes(0xC0));
  return key;
}

session_ticket::SessionTicket valid_session_ticket() {
  ticket_issuer::TicketContents contents;
  contents.session_id = uuid(SESSION_ID);
  contents.requester_device_id = uuid(REQUESTER_DEVICE_ID);
  contents.requester_identity_fingerprint = counting_bytes(0x40);
  contents.target_device_id = uuid(DEVICE_ID);
  // DEVICE_FINGERPRINT is the bytes 0x01..0x20.
  contents.target_identity_fingerprint = counting_bytes(0x01);
  contents.permissions = {native_protocol::PermissionName::ViewScreen,
                          native_protocol::PermissionName::SendPointer};
  contents.entitlements = {"remote-control"};
  contents.display_id = "primary";
  // With lifetime_s 120 this ticket expires at TICKET_NOW_S + 110, so it is valid at TICKET_NOW_S
  // and 110 s after it.
  contents.issued_at_s = TICKET_NOW_S - 10;
  contents.lifetime_s = 120;
  contents.nonce = counting_bytes(0xA0);
  contents.signing_key_id = std::string(TICKET_KEY_ID);
  contents.requester_dtls_fingerprint = counting_bytes(0x10);
  contents.target_dtls_fingerprint = counting_bytes(0x30);
  return ticket_issuer::build_session_ticket(contents);
}

session_ticket::TicketExpectations valid_ticket_expectations() {
  const session_ticket::SessionTicket ticket = valid_session_ticket();
  // Reads the fields back from the built ticket rather than from the constants, so the
  // expectations follow whatever build_session_ticket encodes; the sizes 16 and 32 match uuids and
  // SHA-256 fingerprints.
  return {*to_byte_array<16>(ticket.session_id()),
          *to_byte_array<16>(ticket.requester().device_id()),
          *to_byte_array<16>(ticket.target().device_id()),
          *to_byte_array<32>(ticket.requester().identity_key_fingerprint_sha256()),
          *to_byte_array<32>(ticket.target().identity_key_fingerprint_sha256()),
          TICKET_NOW_S,
          session_ticket::SUPPORTED_PROTOCOL_MAJOR};
}

native_protocol::SessionStartCommand session_start_request(std::string signed_ticket) {
  const ticket_issuer::MintedTicket minted{
      std::string(SESSION_ID), std::move(signed_ticket),
      ticket_issuer::ticket_key_metadata(ticket_signing_key(), std::string(TICKET_KEY_ID))};
  return ticket_issuer::session_start_request(
      minted, "Remote helper",
      {native_protocol::PermissionName::ViewScreen, native_protocol::PermissionName::SendPointer},
      TICKET_NOW_MS + 300'000);
}

native_protocol::SessionStartCommand valid_session_start_request() {
  return session_start_request(
      ticket_issuer::issue_signed_ticket(valid_session_ticket(), ticket_signing_key()));
}

native_protocol::SessionStartCommand keyboard_session_start(std::uint8_t nonce) {
  session_ticket::SessionTicket ticket = valid_session_ticket();
  ticket.add_permissions(session_ticket::SEND_KEYBOARD);
  // The nonce is 32 copies of one byte, so two different nonce arguments always give different
  // tickets.
  ticket.set_nonce(std::string(32, static_cast<char>(nonce)));
  native_protocol::SessionStartCommand request =
      session_start_request(ticket_issuer::issue_signed_ticket(ticket, ticket_signing_key()));
  // session_start_request always asks for two permissions, so the request must be widened to the
  // keyboard grant the ticket now carries.
  request.permissions = {native_protocol::PermissionName::ViewScreen,
                         native_protocol::PermissionName::SendPointer,
                         native_protocol::PermissionName::SendKeyboard};
  return request;
}

session_ticket::VerifiedSessionRequest verified_session_request() {
  auto verified = session_ticket::verify_session_request(
      valid_session_start_request(), uuid(DEVICE_ID), counting_bytes(0x01), TICKET_NOW_MS);
  // EXPECT_TRUE only records a failure; the caller's test goes on and reads the value.
  EXPECT_TRUE(verified);
  return std::move(verified).value();
}

native_protocol::SessionStartCommand current_session_start(
    std::vector<native_protocol::PermissionName> permissions,
    const std::function<void(std::string&)>& tamper, const ticket_issuer::SigningKey& key,
    std::string_view key_id) {
  const std::uint64_t now_ms = ticket_issuer::unix_milliseconds_now();
  session_ticket::SessionTicket ticket = valid_session_ticket();
  ticket.set_signing_key_id(std::string(key_id));
  // Issued 5 s ago and expiring in 115 s: the same 120 s span as valid_session_ticket, centred
  // near the real now.
  ticket.set_issued_at_unix_s(whole_seconds(now_ms) - 5);
  ticket.set_expires_at_unix_s(whole_seconds(now_ms) + 115);
  ticket.clear_permissions();
  for (const auto permission : permissions) {
    ticket.add_permissions(ticket_issuer::ticket_permission(permission));
  }
  std::string ticket_bytes = ticket.SerializeAsString();
  // Tampering happens before signing, so the signature covers the changed bytes and only the
  // change itself can make verification fail.
  tamper(ticket_bytes);
  native_protocol::SessionStartCommand request = session_start_request(ticket_issuer::base64url(
      ticket_issuer::signed_ticket_bytes(ticket_bytes, key.sign(ticket_bytes))));
  // These three fields replace what session_start_request filled in from ticket_signing_key, the
  // fixed permissions and TICKET_NOW_MS.
  request.ticket_key = ticket_issuer::ticket_key_metadata(key, std::string(key_id));
  request.permissions = std::move(permissions);
  request.lease_expires_at = now_ms + 300'000;
  return request;
}

std::string session_start_json(const native_protocol::SessionStartCommand& request) {
  return ticket_issuer::session_start_json(request).dump();
}

std::string bytes_of(std::initializer_list<int> values) {
  std::string bytes;
  // Each value is cast to char, so only its low 8 bits are kept.
  for (const int value : values) bytes += static_cast<char>(value);
  return bytes;
}

}  // namespace tandomar::testing
