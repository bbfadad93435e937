/*
 * Re-derives each rule an accepted session-start request must meet, without using the verifier,
 * and compares the result with what verify_session_request returned. check_verified_request checks
 * the request's own fields first. It then decodes the outer signed ticket, verifies its Ed25519
 * signature with libsodium and hashes the inner bytes. Only after that does it parse those bytes
 * as a SessionTicket and check its bindings, lifetime, opaque fields and permissions against the
 * fixed fuzz device and clock.
 */
#include "fuzzing/verified_request_checks.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/byte_array.h"
#include "fuzzing/fuzz_check.h"
#include "fuzzing/ticket_fuzz_fixture.h"
#include "native_protocol/display_text.h"
#include "native_protocol/text_encodings.h"
#include "session_ticket/ticket_codec.h"
#include "session_ticket/ticket_signature.h"

namespace tandomar::fuzzing {
namespace {

using session_ticket::SessionTicket;

// Also true for an empty view, since all_of over nothing is true.
bool all_zero(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == 0; });
}

template <std::size_t N>
bool same_bytes(std::string_view bytes, const std::array<std::uint8_t, N>& expected) {
  // A length other than N fails before any byte is compared; chars are compared as unsigned so
  // that bytes above 0x7F can match.
  return bytes.size() == N &&
         std::equal(bytes.begin(), bytes.end(), expected.begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

const unsigned char* unsigned_bytes(std::string_view bytes) {
  return reinterpret_cast<const unsigned char*>(bytes.data());
}

// One to 64 printable ASCII characters, with space excluded.
bool is_token(std::string_view text) {
  return !text.empty() && text.size() <= 64 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x21 && c <= 0x7E; });
}

void check_request_fields(const native_protocol::SessionStartCommand& request,
                          const session_ticket::VerifiedSessionRequest& verified) {
  FUZZ_CHECK(native_protocol::is_valid_display_name(request.requester_name));
  FUZZ_CHECK(verified.requester_name == request.requester_name);
  // The lease must end strictly after now and at most MAX_LEASE_AHEAD_MS later.
  FUZZ_CHECK(FUZZ_NOW_MS < request.lease_expires_at &&
             request.lease_expires_at <= FUZZ_NOW_MS + session_ticket::MAX_LEASE_AHEAD_MS);
  // Milliseconds are rounded up to whole seconds: 1500 ms gives 2 s, and 2000 ms also gives 2 s.
  FUZZ_CHECK(verified.lease_expires_at_s == (request.lease_expires_at + 999) / 1000);
  FUZZ_CHECK(verified.session_id_text == request.session_id);
  // The parsed id must format back to the very text the request carried, so only the canonical
  // text form passes.
  FUZZ_CHECK(native_protocol::format_uuid_text(verified.session_id) == request.session_id);
  FUZZ_CHECK(verified.permissions == request.permissions);
  FUZZ_CHECK(request.ticket_key.algorithm == "Ed25519" &&
             request.ticket_key.encoding == "raw-base64url");
}

// The ticket bytes inside the request: canonical, signed under the domain
// prefix by the request's key, and hashed into the digest.
std::string check_signed_bytes(const native_protocol::SessionStartCommand& request,
                               const session_ticket::VerifiedSessionRequest& verified) {
  // The check fails when the text is not base64url or decodes to more than MAX_TICKET_BYTES.
  const auto outer =
      native_protocol::decode_base64url(request.signed_ticket, session_ticket::MAX_TICKET_BYTES);
  FUZZ_CHECK(outer);
  const std::string outer_bytes(outer->begin(), outer->end());
  session_ticket::SignedSessionTicket signed_ticket;
  FUZZ_CHECK(signed_ticket.ParseFromString(outer_bytes));
  // Re-encoding must give the same bytes, so only the canonical encoding of the signed wrapper
  // passes.
  FUZZ_CHECK(session_ticket::encode_signed_session_ticket(signed_ticket) == outer_bytes);

  const auto key = native_protocol::decode_base64url(request.ticket_key.public_key, 32);
  FUZZ_CHECK(key && key->size() == 32);
  const std::string& ticket_bytes = signed_ticket.ticket();
  // The signature covers the domain prefix followed by the inner ticket bytes, not the outer
  // wrapper.
  const std::string signed_message =
      std::string(session_ticket::TICKET_SIGNATURE_DOMAIN) + ticket_bytes;
  FUZZ_CHECK(signed_ticket.signature().size() == crypto_sign_BYTES);
  FUZZ_CHECK(crypto_sign_verify_detached(unsigned_bytes(signed_ticket.signature()),
                                         unsigned_bytes(signed_message), signed_message.size(),
                                         key->data()) == 0);

  Bytes32 digest{};
  // The digest is SHA-256 of the inner ticket bytes alone, without the prefix or the signature.
  crypto_hash_sha256(digest.data(), unsigned_bytes(ticket_bytes), ticket_bytes.size());
  FUZZ_CHECK(digest == verified.ticket_digest);
  // Returned so that the caller parses the ticket from exactly the bytes whose signature was
  // checked.
  return ticket_bytes;
}

void check_bindings(const SessionTicket& ticket,
                    const session_ticket::VerifiedSessionRequest& verified) {
  // Both sub-messages must be present rather than read as empty defaults.
  FUZZ_CHECK(ticket.has_requester() && ticket.has_target());
  const auto& requester = ticket.requester();
  FUZZ_CHECK(same_bytes(requester.device_id(), verified.requester_device_id));
  FUZZ_CHECK(same_bytes(requester.identity_key_fingerprint_sha256(),
                        verified.requester_identity_fingerprint));
  // An all-zero device id or fingerprint fails even when it matches what the verified request
  // holds.
  FUZZ_CHECK(!all_zero(requester.device_id()) &&
             !all_zero(requester.identity_key_fingerprint_sha256()));
  FUZZ_CHECK(verified.requester_identity_fingerprint_text ==
             native_protocol::encode_hex_lower(verified.requester_identity_fingerprint));
  // The ticket must target this fuzz device, by id and by fingerprint.
  FUZZ_CHECK(same_bytes(ticket.target().device_id(), fuzz_device_id()));
  FUZZ_CHECK(
      same_bytes(ticket.target().identity_key_fingerprint_sha256(), fuzz_device_fingerprint()));
  // A ticket may not name its target as its own requester.
  FUZZ_CHECK(requester.device_id() != ticket.target().device_id());
}

void check_lifetime(const SessionTicket& ticket) {
  // Integer division rounds now down to whole seconds.
  const std::uint64_t now_s = FUZZ_NOW_MS / 1000;
  const std::uint64_t issued = ticket.issued_at_unix_s();
  const std::uint64_t expires = ticket.expires_at_unix_s();
  // Because && stops at a false first test, the subtraction runs only when issued is below
  // expires, so it cannot wrap.
  FUZZ_CHECK(issued < expires && expires - issued <= session_ticket::MAX_TICKET_LIFETIME_S);
  FUZZ_CHECK(now_s < expires && issued <= now_s + session_ticket::TICKET_CLOCK_SKEW_S);
}

void check_opaque_fields(const SessionTicket& ticket,
                         const session_ticket::VerifiedSessionRequest& verified) {
  // Nonce and both DTLS fingerprints must each be exactly 32 bytes and not all zero.
  for (const std::string* bytes : {&ticket.nonce(), &ticket.requester_dtls_fingerprint_sha256(),
                                   &ticket.target_dtls_fingerprint_sha256()}) {
    FUZZ_CHECK(bytes->size() == 32 && !all_zero(*bytes));
  }
  FUZZ_CHECK(ticket.display_id().size() <= 128 && ticket.display_id() == verified.display_id);
  // These ranges leave out 0 for both role and approval mode.
  FUZZ_CHECK(ticket.role() >= 1 && ticket.role() <= 3);
  FUZZ_CHECK(ticket.approval_mode() >= 1 && ticket.approval_mode() <= 2);
  FUZZ_CHECK(ticket.protocol_major() == session_ticket::SUPPORTED_PROTOCOL_MAJOR);
  // Each entitlement must be strictly above the one before it, so the list is sorted and holds no
  // duplicates.
  FUZZ_CHECK(ticket.entitlements_size() <= 32);
  for (int i = 0; i < ticket.entitlements_size(); ++i) {
    FUZZ_CHECK(is_token(ticket.entitlements(i)));
    FUZZ_CHECK(i == 0 || ticket.entitlements(i - 1) < ticket.entitlements(i));
  }
}

// Strictly ascending values 1..16 whose bits are the grant, with the
// screen and without gamepads.
void check_permissions(const SessionTicket& ticket,
                       const session_ticket::VerifiedSessionRequest& verified) {
  // Ticket value v sets bit v-1, so value 1 becomes bit 0, matching the wire enum's numbering from
  // 0.
  std::uint32_t bits = 0;
  int previous = 0;
  for (const int value : ticket.permissions()) {
    // Starting previous at 0 also refuses 0 and negative values; strict rise refuses duplicates
    // and descending order.
    FUZZ_CHECK(value > previous && value <= native_protocol::PERMISSION_NAME_COUNT);
    bits |= std::uint32_t{1} << (value - 1);
    previous = value;
  }
  FUZZ_CHECK(bits == verified.permission_bits);
  FUZZ_CHECK((bits & 1u << static_cast<unsigned>(native_protocol::PermissionName::ViewScreen)) !=
             0);
  FUZZ_CHECK((bits & 1u << static_cast<unsigned>(native_protocol::PermissionName::SendGamepad)) ==
             0);
}

}  // namespace

void check_verified_request(const native_protocol::SessionStartCommand& request,
                            const session_ticket::VerifiedSessionRequest& verified) {
  // The request fields are checked first, and the ticket is parsed only from the bytes
  // check_signed_bytes returns after checking their signature.
  check_request_fields(request, verified);
  const std::string ticket_bytes = check_signed_bytes(request, verified);
  SessionTicket ticket;
  FUZZ_CHECK(ticket.ParseFromString(ticket_bytes));
  // The inner ticket must also be in its canonical encoding.
  FUZZ_CHECK(session_ticket::encode_session_ticket(ticket) == ticket_bytes);
  FUZZ_CHECK(same_bytes(ticket.session_id(), verified.session_id));
  FUZZ_CHECK(ticket.signing_key_id() == request.ticket_key.key_id &&
             is_token(ticket.signing_key_id()));
  check_bindings(ticket, verified);
  check_lifetime(ticket);
  check_opaque_fields(ticket, verified);
  check_permissions(ticket, verified);
}

}  // namespace tandomar::fuzzing
