// The whole verification of a session-start request: each step in order,
// with the one rejection it maps to, and the verified request it builds.

#include "session_ticket/session_request.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <functional>

#include "native_protocol/text_encodings.h"
#include "support/host_fixtures.h"
#include "support/ticket_fixtures.h"

namespace tandomar::session_ticket {
namespace {

using native_protocol::PermissionName;
using native_protocol::SessionStartCommand;
using Rejection = SessionRequestRejection;
using testing::TICKET_NOW_MS;

// Runs a table of session-start requests through verify_session_request and checks that each one
// is either verified or refused with one specific rejection. A second test checks the fields of
// the verified request it builds. Each table row edits a fixture ticket before it is signed and
// then edits the request built around that signed ticket. A row can therefore break the ticket's
// content, its signature or the request alone. Rows that break two things at once pin which step
// runs first, because the expected rejection is the earlier step's. The verify helper fixes the
// device id, a 32-byte target fingerprint holding 1 to 32, and TICKET_NOW_MS as the clock, so
// every row is judged under the same expectations.
Result<VerifiedSessionRequest, Rejection> verify(const SessionStartCommand& request) {
  Bytes32 target_fingerprint{};
  for (std::size_t i = 0; i < target_fingerprint.size(); ++i)
    target_fingerprint[i] = static_cast<std::uint8_t>(i + 1);
  // The parsed DEVICE_ID is dereferenced without a check, so the fixture constant must be valid
  // UUID text.
  return verify_session_request(request, *native_protocol::parse_uuid_text(testing::DEVICE_ID),
                                target_fingerprint, TICKET_NOW_MS);
}

// One table row. rule labels the row in SCOPED_TRACE output. change_ticket runs before signing, so
// its edits are covered by a valid signature. change_request runs on the finished request, so it
// can alter the signed text, the key or the request's own fields.
struct RequestCase {
  const char* rule;
  std::function<void(SessionTicket&)> change_ticket;  // before signing
  std::function<void(SessionStartCommand&)> change_request;
  std::optional<Rejection> rejection;  // nullopt: verified
};

// No-op edits for rows that change only one side.
void same_ticket(SessionTicket&) {}
void same_request(SessionStartCommand&) {}

// Builds base64url key text of the given byte length, filled with 0x42. The table uses it to show
// that 31 bytes is refused as KeyInvalid, while 33 bytes is refused as TicketInvalid.
std::string public_key_of_length(std::size_t length) {
  std::vector<std::uint8_t> key(length, 0x42);
  return native_protocol::encode_base64url(key);
}

// Replaces the ticket's permissions with raw enum values in the given order, so rows can grant
// arbitrary values without naming them.
void grant(SessionTicket& t, std::initializer_list<int> values) {
  t.clear_permissions();
  for (const int value : values) t.add_permissions(static_cast<TicketPermission>(value));
}

// clang-format off
const RequestCase REQUEST_CASES[] = {
    {"the valid request", same_ticket, same_request, std::nullopt},
    // The request's own fields.
    {"a name of 128 bytes", same_ticket, [](SessionStartCommand& r) { r.requester_name = std::string(128, 'n'); },
     std::nullopt},
    {"a name of 129 bytes", same_ticket, [](SessionStartCommand& r) { r.requester_name = std::string(129, 'n'); },
     Rejection::RequestInvalid},
    {"a name of spaces", same_ticket, [](SessionStartCommand& r) { r.requester_name = "   "; },
     Rejection::RequestInvalid},
    {"a name of U+3000", same_ticket, [](SessionStartCommand& r) { r.requester_name = "\u3000\u3000"; },
     Rejection::RequestInvalid},
    {"a name with U+0085", same_ticket, [](SessionStartCommand& r) { r.requester_name = "Ann\u0085Lee"; },
     Rejection::RequestInvalid},
    {"a name with U+00A0 inside", same_ticket, [](SessionStartCommand& r) { r.requester_name = "Ann\u00a0Lee"; },
     std::nullopt},
    {"no permissions", same_ticket, [](SessionStartCommand& r) { r.permissions.clear(); }, Rejection::RequestInvalid},
    {"17 permissions, before the broken ticket", [](SessionTicket& t) { t.clear_nonce(); },
     [](SessionStartCommand& r) { r.permissions.assign(17, PermissionName::ViewScreen); },
     Rejection::RequestInvalid},
    {"a lease ending now", same_ticket, [](SessionStartCommand& r) { r.lease_expires_at = TICKET_NOW_MS; },
     Rejection::RequestInvalid},
    {"a lease 330000 ms ahead", same_ticket,
     [](SessionStartCommand& r) { r.lease_expires_at = TICKET_NOW_MS + 330'000; }, std::nullopt},
    {"a lease 330001 ms ahead", same_ticket,
     [](SessionStartCommand& r) { r.lease_expires_at = TICKET_NOW_MS + 330'001; }, Rejection::RequestInvalid},
    {"algorithm ed25519", same_ticket, [](SessionStartCommand& r) { r.ticket_key.algorithm = "ed25519"; },
     Rejection::RequestInvalid},
    {"encoding raw-base64", same_ticket, [](SessionStartCommand& r) { r.ticket_key.encoding = "raw-base64"; },
     Rejection::RequestInvalid},
    {"an empty key id", same_ticket, [](SessionStartCommand& r) { r.ticket_key.key_id.clear(); },
     Rejection::RequestInvalid},
    {"a key id of 65 bytes", same_ticket, [](SessionStartCommand& r) { r.ticket_key.key_id = std::string(65, 'k'); },
     Rejection::RequestInvalid},
    {"a key id with a space", same_ticket, [](SessionStartCommand& r) { r.ticket_key.key_id = "issuer 2026"; },
     Rejection::RequestInvalid},
    {"an upper-case session id", same_ticket,
     [](SessionStartCommand& r) { r.session_id = "0D9F8E7C-6B5A-4C3D-9E2F-1A0B9C8D7E6F"; },
     Rejection::RequestInvalid},
    // Decoding.
    {"a ticket text that is not base64url", same_ticket,
     [](SessionStartCommand& r) { r.signed_ticket.insert(0, "+"); }, Rejection::TicketInvalid},
    {"a ticket text decoding to 4097 bytes", same_ticket,
     [](SessionStartCommand& r) { r.signed_ticket = std::string(5463, 'A'); }, Rejection::TicketInvalid},
    {"a signed ticket that does not decode", same_ticket,
     [](SessionStartCommand& r) { r.signed_ticket = "_w"; }, Rejection::TicketInvalid},
    {"a ticket with an unknown field", same_ticket,
     [](SessionStartCommand& r) {
       // Appends an unknown field to the serialized valid ticket and signs that exact byte string.
       // The signature holds, so only the canonical decode can refuse the ticket.
       const std::string ticket = testing::valid_session_ticket().SerializeAsString() + testing::bytes_of({0x98, 0x01, 0x01});
       // Builds the signed-ticket bytes straight from the raw payload and its signature, so the
       // extra field reaches the request unchanged.
       r.signed_ticket = ticket_issuer::base64url(
           ticket_issuer::signed_ticket_bytes(ticket, testing::ticket_signing_key().sign(ticket)));
     },
     Rejection::TicketInvalid},
    {"no requester, before the short key", [](SessionTicket& t) { t.clear_requester(); },
     [](SessionStartCommand& r) { r.ticket_key.public_key = public_key_of_length(31); }, Rejection::TicketInvalid},
    {"a requester fingerprint of 31 bytes",
     [](SessionTicket& t) { t.mutable_requester()->mutable_identity_key_fingerprint_sha256()->pop_back(); },
     same_request, Rejection::TicketInvalid},
    // The key.
    {"a 31-byte public key", same_ticket,
     [](SessionStartCommand& r) { r.ticket_key.public_key = public_key_of_length(31); }, Rejection::KeyInvalid},
    {"a 33-byte public key", same_ticket,
     [](SessionStartCommand& r) { r.ticket_key.public_key = public_key_of_length(33); }, Rejection::TicketInvalid},
    {"a public key that is not base64url", same_ticket,
     [](SessionStartCommand& r) { r.ticket_key.public_key += "="; }, Rejection::TicketInvalid},
    {"another key", same_ticket,
     [](SessionStartCommand& r) {
       // The public half of a freshly generated key is well formed but is not the signer's. The
       // signature check fails, and the row expects TicketInvalid rather than KeyInvalid.
       r.ticket_key.public_key = native_protocol::encode_base64url(ticket_issuer::SigningKey::generate().public_key());
     },
     Rejection::TicketInvalid},
    // The ticket's fields.
    {"an expired ticket",
     [](SessionTicket& t) {
       // The ticket was issued 100 s before now and expires exactly at the current second, which
       // counts as expired.
       t.set_issued_at_unix_s(testing::TICKET_NOW_S - 100);
       t.set_expires_at_unix_s(testing::TICKET_NOW_S);
     },
     same_request, Rejection::TicketInvalid},
    {"a ticket for another session", same_ticket,
     [](SessionStartCommand& r) { r.session_id = "0d9f8e7c-6b5a-4c3d-9e2f-1a0b9c8d7e60"; }, Rejection::TicketInvalid},
    {"an invalid ticket whose permissions differ too", [](SessionTicket& t) { t.set_protocol_major(2); },
     [](SessionStartCommand& r) { r.permissions = {PermissionName::ViewScreen}; }, Rejection::TicketInvalid},
    // Permissions.
    {"the page's permissions reversed", same_ticket,
     [](SessionStartCommand& r) { r.permissions = {PermissionName::SendPointer, PermissionName::ViewScreen}; },
     Rejection::PermissionsMismatch},
    {"the page asking for less", same_ticket,
     [](SessionStartCommand& r) { r.permissions = {PermissionName::ViewScreen}; }, Rejection::PermissionsMismatch},
    {"the page asking twice", same_ticket,
     [](SessionStartCommand& r) {
       // The repeated SendPointer makes the page's list differ from the ticket's, even though each
       // value in it is granted.
       r.permissions = {PermissionName::ViewScreen, PermissionName::SendPointer, PermissionName::SendPointer};
     },
     Rejection::PermissionsMismatch},
    {"no VIEW_SCREEN on either side", [](SessionTicket& t) { grant(t, {3}); },
     [](SessionStartCommand& r) { r.permissions = {PermissionName::SendPointer}; }, Rejection::PermissionsMismatch},
    {"SEND_GAMEPAD on both sides", [](SessionTicket& t) { grant(t, {1, 7}); },
     [](SessionStartCommand& r) { r.permissions = {PermissionName::ViewScreen, PermissionName::SendGamepad}; },
     Rejection::PermissionsMismatch},
    {"a ticket granting nothing", [](SessionTicket& t) { t.clear_permissions(); }, same_request,
     Rejection::PermissionsMismatch},
};
// clang-format on

TEST(SessionRequestTest, EachStepHasItsRejection) {
  // Each row starts from a fresh fixture ticket, so edits from earlier rows cannot leak into later
  // ones.
  for (const RequestCase& c : REQUEST_CASES) {
    SCOPED_TRACE(c.rule);
    SessionTicket ticket = testing::valid_session_ticket();
    c.change_ticket(ticket);
    // Signs the edited ticket with the fixture key and wraps it in a request. Ticket edits are
    // therefore signed, while the request edits made next are not.
    SessionStartCommand request = testing::session_start_request(
        ticket_issuer::issue_signed_ticket(ticket, testing::ticket_signing_key()));
    c.change_request(request);
    const auto verified = verify(request);
    // ASSERT_FALSE returns from the test on failure, so error() is only read on a refused result.
    if (c.rejection) {
      ASSERT_FALSE(verified);
      EXPECT_EQ(verified.error(), *c.rejection);
    } else {
      EXPECT_TRUE(verified);
    }
  }
}

TEST(SessionRequestTest, BuildsTheVerifiedRequest) {
  SessionStartCommand request = testing::valid_session_start_request();
  // Leading and trailing spaces are kept as given. Only a name made entirely of whitespace is
  // refused.
  request.requester_name = " Remote helper ";
  request.lease_expires_at = TICKET_NOW_MS + 1;  // rounds up to the next whole second
  const auto verified = verify(request);
  ASSERT_TRUE(verified);
  EXPECT_EQ(verified->requester_name, " Remote helper ");
  EXPECT_EQ(verified->session_id_text, testing::SESSION_ID);
  EXPECT_EQ(verified->session_id, *native_protocol::parse_uuid_text(testing::SESSION_ID));
  EXPECT_EQ(verified->requester_device_id,
            *native_protocol::parse_uuid_text(testing::REQUESTER_DEVICE_ID));
  EXPECT_EQ(verified->requester_identity_fingerprint_text,
            "404142434445464748494a4b4c4d4e4f505152535455565758595a5b5c5d5e5f");
  // The lease in milliseconds is rounded up to whole seconds. With now at 5000 ms, a lease of 5001
  // ms becomes 6 s, which is one more than 5000 / 1000.
  EXPECT_EQ(verified->lease_expires_at_s, TICKET_NOW_MS / 1000 + 1);
  // The same fixture ticket yields 0b101 in the signature test, so the bitmask comes from the
  // ticket's grant.
  EXPECT_EQ(verified->permission_bits, 0b101u);
  EXPECT_EQ(verified->permissions, request.permissions);
  EXPECT_EQ(verified->display_id, "primary");
  // The digest covers the inner ticket's serialized bytes, not the signed wrapper or its base64url
  // text, so it is recomputed from the fixture ticket directly.
  const std::string ticket_bytes = testing::valid_session_ticket().SerializeAsString();
  Bytes32 digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(ticket_bytes.data()),
                     ticket_bytes.size());
  EXPECT_EQ(verified->ticket_digest, digest);
}

TEST(SessionRequestTest, LeaseOnAWholeSecondIsNotRoundedUp) {
  SessionStartCommand request = testing::valid_session_start_request();
  // A lease exactly 200 s past the current second, well inside the 330000 ms limit the table
  // tests, needs no rounding.
  request.lease_expires_at = (TICKET_NOW_MS / 1000 + 200) * 1000;
  EXPECT_EQ(verify(request)->lease_expires_at_s, TICKET_NOW_MS / 1000 + 200);
}

}  // namespace
}  // namespace tandomar::session_ticket
