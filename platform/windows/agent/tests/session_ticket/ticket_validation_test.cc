// Field validation of a decoded ticket: one row per rule, each breaking
// that rule alone, in the order the checks run.

#include "session_ticket/ticket_validation.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "support/ticket_fixtures.h"

namespace tandomar::session_ticket {
namespace {

using Change = std::function<void(SessionTicket&, TicketExpectations&)>;
// Checks validate_session_ticket against a table of rows, each breaking one rule of a fixture
// ticket or of the expectations it is checked against. On success the function returns the
// ticket's permission bitmask; otherwise it returns the first TicketError. The rows go through the
// session id, the requester and target bindings, role, approval mode and protocol version, times,
// opaque values, entitlements and finally permissions. Some rows edit the expectations too, so
// that the targeted check fires rather than an earlier mismatch. A final test breaks three rules
// at once to show that the earliest check decides the error.
constexpr std::uint64_t U64_MAX = std::numeric_limits<std::uint64_t>::max();

// bits is compared only for valid rows. It defaults to 0b101, the fixture ticket's bitmask, and
// rows that change the permissions set their own value.
struct ValidationCase {
  const char* rule;
  Change change;
  std::optional<TicketError> error;  // nullopt: valid
  std::uint32_t bits = 0b101;        // when valid
};

// Builds the expected error. Permission rows always name the field permissions and also carry a
// reason.
TicketError error(TicketErrorKind kind, std::string_view field = {}) { return {kind, field}; }
TicketError permission(PermissionErrorReason reason) {
  return {TicketErrorKind::PermissionError, "permissions", reason};
}

// Replaces the permissions with raw enum values in the given order, so out-of-range, duplicate and
// descending lists can be written.
void set_permissions(SessionTicket& t, std::initializer_list<int> values) {
  t.clear_permissions();
  for (const int value : values) t.add_permissions(static_cast<TicketPermission>(value));
}

// Replaces the entitlements in the given order, so duplicate and descending lists can be written.
void set_entitlements(SessionTicket& t, std::initializer_list<std::string> values) {
  t.clear_entitlements();
  for (const std::string& value : values) t.add_entitlements(value);
}

// Expecting a value of zero lets a zero value reach the zero check.
template <std::size_t N>
void zero(ByteArray<N>& value) {
  value.fill(0);
}

void set_lifetime(SessionTicket& t, std::uint64_t issued, std::uint64_t expires) {
  t.set_issued_at_unix_s(issued);
  t.set_expires_at_unix_s(expires);
}

// The current second that every time row is relative to. For example, issued at NOW - 60 and
// expiring at NOW + 60 is a 120 s lifetime, the longest accepted, while expiring at NOW + 61 is
// refused.
const std::uint64_t NOW = testing::TICKET_NOW_S;

// clang-format off
const ValidationCase VALIDATION_CASES[] = {
    {"the valid ticket", [](SessionTicket&, TicketExpectations&) {}, std::nullopt},
    // session_id
    {"session_id of 15 bytes", [](SessionTicket& t, TicketExpectations&) { t.mutable_session_id()->pop_back(); },
     error(TicketErrorKind::InvalidLength, "session_id")},
    {"session_id all zero",
     [](SessionTicket& t, TicketExpectations& e) {
       t.set_session_id(std::string(16, '\0'));
       zero(e.session_id);
     },
     error(TicketErrorKind::InvalidValue, "session_id")},
    {"session_id of another session", [](SessionTicket&, TicketExpectations& e) { e.session_id[15] ^= 1; },
     error(TicketErrorKind::Mismatch, "session_id")},
    // bindings
    {"no requester", [](SessionTicket& t, TicketExpectations&) { t.clear_requester(); },
     error(TicketErrorKind::MissingField, "requester")},
    {"no target", [](SessionTicket& t, TicketExpectations&) { t.clear_target(); },
     error(TicketErrorKind::MissingField, "target")},
    {"requester device_id of 17 bytes",
     [](SessionTicket& t, TicketExpectations&) { t.mutable_requester()->mutable_device_id()->push_back('x'); },
     error(TicketErrorKind::InvalidLength, "device_id")},
    {"requester fingerprint of 31 bytes",
     [](SessionTicket& t, TicketExpectations&) {
       // Shortened to 31 bytes. The length check fires before any comparison with the expected
       // fingerprint.
       t.mutable_requester()->mutable_identity_key_fingerprint_sha256()->pop_back();
     },
     error(TicketErrorKind::InvalidLength, "identity_key_fingerprint_sha256")},
    {"requester other than expected",
     [](SessionTicket&, TicketExpectations& e) { e.requester_identity_fingerprint[0] ^= 1; },
     error(TicketErrorKind::Mismatch, "requester")},
    {"requester device_id all zero",
     [](SessionTicket& t, TicketExpectations& e) {
       t.mutable_requester()->set_device_id(std::string(16, '\0'));
       zero(e.requester_device_id);
     },
     error(TicketErrorKind::InvalidValue, "device_id")},
    {"requester fingerprint all zero",
     [](SessionTicket& t, TicketExpectations& e) {
       t.mutable_requester()->set_identity_key_fingerprint_sha256(std::string(32, '\0'));
       zero(e.requester_identity_fingerprint);
     },
     error(TicketErrorKind::InvalidValue, "identity_key_fingerprint_sha256")},
    {"target fingerprint one byte off the configuration",
     [](SessionTicket&, TicketExpectations& e) { e.target_identity_fingerprint[31] ^= 0x80; },
     error(TicketErrorKind::Mismatch, "target")},
    {"target device other than configured",
     [](SessionTicket& t, TicketExpectations&) { (*t.mutable_target()->mutable_device_id())[0] ^= 1; },
     error(TicketErrorKind::Mismatch, "target")},
    {"requester and target the same device",
     [](SessionTicket& t, TicketExpectations& e) {
       // Both the ticket and the expectations take the target's device id, so the requester
       // binding still matches and only the distinct-devices rule refuses the ticket.
       t.mutable_requester()->set_device_id(t.target().device_id());
       e.requester_device_id = e.target_device_id;
     },
     error(TicketErrorKind::InvalidValue, "requester/target device")},
    // enumerations and version
    {"role 1", [](SessionTicket& t, TicketExpectations&) { t.set_role(TicketRole(1)); }, std::nullopt},
    {"role 3", [](SessionTicket& t, TicketExpectations&) { t.set_role(TicketRole(3)); }, std::nullopt},
    {"role unset", [](SessionTicket& t, TicketExpectations&) { t.set_role(TicketRole(0)); },
     error(TicketErrorKind::InvalidValue, "role")},
    {"role 4", [](SessionTicket& t, TicketExpectations&) { t.set_role(TicketRole(4)); },
     error(TicketErrorKind::InvalidValue, "role")},
    {"role -1", [](SessionTicket& t, TicketExpectations&) { t.set_role(TicketRole(-1)); },
     error(TicketErrorKind::InvalidValue, "role")},
    {"approval_mode 2", [](SessionTicket& t, TicketExpectations&) { t.set_approval_mode(ApprovalMode(2)); },
     std::nullopt},
    {"approval_mode unset", [](SessionTicket& t, TicketExpectations&) { t.set_approval_mode(ApprovalMode(0)); },
     error(TicketErrorKind::InvalidValue, "approval_mode")},
    {"approval_mode 3", [](SessionTicket& t, TicketExpectations&) { t.set_approval_mode(ApprovalMode(3)); },
     error(TicketErrorKind::InvalidValue, "approval_mode")},
    {"protocol_major 2", [](SessionTicket& t, TicketExpectations&) { t.set_protocol_major(2); },
     error(TicketErrorKind::Mismatch, "protocol_major")},
    {"protocol_major unset", [](SessionTicket& t, TicketExpectations&) { t.set_protocol_major(0); },
     error(TicketErrorKind::Mismatch, "protocol_major")},
    // times
    {"lifetime of exactly 120 s",
     [](SessionTicket& t, TicketExpectations&) { set_lifetime(t, NOW - 60, NOW + 60); }, std::nullopt},
    {"lifetime of 121 s", [](SessionTicket& t, TicketExpectations&) { set_lifetime(t, NOW - 60, NOW + 61); },
     error(TicketErrorKind::InvalidLifetime)},
    {"issued when it expires", [](SessionTicket& t, TicketExpectations&) { set_lifetime(t, NOW + 5, NOW + 5); },
     error(TicketErrorKind::InvalidLifetime)},
    {"issued after it expires", [](SessionTicket& t, TicketExpectations&) { set_lifetime(t, NOW + 6, NOW + 5); },
     error(TicketErrorKind::InvalidLifetime)},
    {"expiring now", [](SessionTicket& t, TicketExpectations&) { set_lifetime(t, NOW - 60, NOW); },
     error(TicketErrorKind::Expired)},
    {"expiring in a second", [](SessionTicket& t, TicketExpectations&) { set_lifetime(t, NOW - 60, NOW + 1); },
     std::nullopt},
    {"issued 30 s ahead", [](SessionTicket& t, TicketExpectations&) { set_lifetime(t, NOW + 30, NOW + 31); },
     std::nullopt},
    {"issued 31 s ahead", [](SessionTicket& t, TicketExpectations&) { set_lifetime(t, NOW + 31, NOW + 32); },
     error(TicketErrorKind::NotYetValid)},
    {"a clock at the end of time",
     [](SessionTicket& t, TicketExpectations& e) {
       // Times at the top of the uint64 range. The ticket is issued 9 s ahead of now, within the
       // 30 s the rows above allow, and expires 10 s after now, with a 1 s lifetime. It is valid
       // only if none of the time arithmetic wraps.
       set_lifetime(t, U64_MAX - 1, U64_MAX);
       e.now_s = U64_MAX - 10;
     },
     std::nullopt},
    // opaque values
    {"nonce of 31 bytes", [](SessionTicket& t, TicketExpectations&) { t.mutable_nonce()->pop_back(); },
     error(TicketErrorKind::InvalidLength, "nonce")},
    {"nonce all zero", [](SessionTicket& t, TicketExpectations&) { t.set_nonce(std::string(32, '\0')); },
     error(TicketErrorKind::InvalidValue, "nonce")},
    {"requester DTLS fingerprint of 33 bytes",
     [](SessionTicket& t, TicketExpectations&) { t.mutable_requester_dtls_fingerprint_sha256()->push_back('x'); },
     error(TicketErrorKind::InvalidLength, "requester_dtls_fingerprint_sha256")},
    {"requester DTLS fingerprint all zero",
     [](SessionTicket& t, TicketExpectations&) { t.set_requester_dtls_fingerprint_sha256(std::string(32, '\0')); },
     error(TicketErrorKind::InvalidValue, "requester_dtls_fingerprint_sha256")},
    {"target DTLS fingerprint missing",
     [](SessionTicket& t, TicketExpectations&) { t.clear_target_dtls_fingerprint_sha256(); },
     error(TicketErrorKind::InvalidLength, "target_dtls_fingerprint_sha256")},
    {"target DTLS fingerprint all zero",
     [](SessionTicket& t, TicketExpectations&) { t.set_target_dtls_fingerprint_sha256(std::string(32, '\0')); },
     error(TicketErrorKind::InvalidValue, "target_dtls_fingerprint_sha256")},
    {"display_id of 128 bytes", [](SessionTicket& t, TicketExpectations&) { t.set_display_id(std::string(128, 'd')); },
     std::nullopt},
    {"empty display_id", [](SessionTicket& t, TicketExpectations&) { t.clear_display_id(); }, std::nullopt},
    {"display_id of 129 bytes", [](SessionTicket& t, TicketExpectations&) { t.set_display_id(std::string(129, 'd')); },
     error(TicketErrorKind::TooLongOrTooMany, "display_id")},
    {"signing_key_id of 64 bytes",
     [](SessionTicket& t, TicketExpectations&) { t.set_signing_key_id(std::string(64, '~')); }, std::nullopt},
    {"signing_key_id of 65 bytes",
     [](SessionTicket& t, TicketExpectations&) { t.set_signing_key_id(std::string(65, '!')); },
     error(TicketErrorKind::InvalidValue, "signing_key_id")},
    {"signing_key_id empty", [](SessionTicket& t, TicketExpectations&) { t.clear_signing_key_id(); },
     error(TicketErrorKind::InvalidValue, "signing_key_id")},
    {"signing_key_id with DEL", [](SessionTicket& t, TicketExpectations&) { t.set_signing_key_id("key\x7f"); },
     error(TicketErrorKind::InvalidValue, "signing_key_id")},
    // entitlements
    {"no entitlements", [](SessionTicket& t, TicketExpectations&) { t.clear_entitlements(); }, std::nullopt},
    {"32 entitlements",
     [](SessionTicket& t, TicketExpectations&) {
       t.clear_entitlements();
       // Single letters from A upward, in ascending order, so only the count varies: 32 is
       // accepted.
       for (char c = 'A'; c < 'A' + 32; ++c) t.add_entitlements(std::string(1, c));
     },
     std::nullopt},
    {"33 entitlements",
     [](SessionTicket& t, TicketExpectations&) {
       t.clear_entitlements();
       // One more than the accepted 32 and still ascending, so only the count check refuses it.
       for (char c = 'A'; c < 'A' + 33; ++c) t.add_entitlements(std::string(1, c));
     },
     error(TicketErrorKind::TooLongOrTooMany, "entitlements")},
    {"a then ab", [](SessionTicket& t, TicketExpectations&) { set_entitlements(t, {"a", "ab"}); }, std::nullopt},
    {"a twice", [](SessionTicket& t, TicketExpectations&) { set_entitlements(t, {"a", "a"}); },
     error(TicketErrorKind::InvalidValue, "entitlement order")},
    {"b then a", [](SessionTicket& t, TicketExpectations&) { set_entitlements(t, {"b", "a"}); },
     error(TicketErrorKind::InvalidValue, "entitlement order")},
    {"an empty entitlement", [](SessionTicket& t, TicketExpectations&) { set_entitlements(t, {""}); },
     error(TicketErrorKind::InvalidValue, "entitlement")},
    {"an entitlement with a space", [](SessionTicket& t, TicketExpectations&) { set_entitlements(t, {"a b"}); },
     error(TicketErrorKind::InvalidValue, "entitlement")},
    {"an entitlement of 65 bytes",
     [](SessionTicket& t, TicketExpectations&) { set_entitlements(t, {std::string(65, 'e')}); },
     error(TicketErrorKind::InvalidValue, "entitlement")},
    // permissions
    {"no permissions", [](SessionTicket& t, TicketExpectations&) { t.clear_permissions(); }, std::nullopt, 0},
    {"every permission",
     [](SessionTicket& t, TicketExpectations&) {
       // Values 1 through 16 in ascending order are all accepted and together give 0xFFFF, one bit
       // per value.
       set_permissions(t, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
     },
     std::nullopt, 0xFFFF},
    {"permission 17", [](SessionTicket& t, TicketExpectations&) { set_permissions(t, {1, 17}); },
     permission(PermissionErrorReason::UnknownValue)},
    {"permission -1", [](SessionTicket& t, TicketExpectations&) { set_permissions(t, {-1}); },
     permission(PermissionErrorReason::UnknownValue)},
    {"permission 0", [](SessionTicket& t, TicketExpectations&) { set_permissions(t, {0, 1}); },
     permission(PermissionErrorReason::Unspecified)},
    {"a permission twice", [](SessionTicket& t, TicketExpectations&) { set_permissions(t, {1, 3, 3}); },
     permission(PermissionErrorReason::Duplicate)},
    {"permissions descending", [](SessionTicket& t, TicketExpectations&) { set_permissions(t, {3, 1}); },
     permission(PermissionErrorReason::NotAscending)},
};
// clang-format on

TEST(TicketValidationTest, EachRuleRefusesTheTicketThatBreaksIt) {
  // Each row gets a fresh ticket and fresh expectations, so edits do not carry over.
  for (const ValidationCase& c : VALIDATION_CASES) {
    SCOPED_TRACE(c.rule);
    SessionTicket ticket = testing::valid_session_ticket();
    TicketExpectations expected = testing::valid_ticket_expectations();
    // A change may edit either argument, or both to keep an earlier check from firing.
    c.change(ticket, expected);
    const auto bits = validate_session_ticket(ticket, expected);
    if (c.error) {
      ASSERT_FALSE(bits);
      EXPECT_EQ(bits.error(), *c.error);
    } else {
      ASSERT_TRUE(bits);
      EXPECT_EQ(*bits, c.bits);
    }
  }
}

// Role unset, nonce removed and permissions descending would each be refused on their own. Role is
// checked first, so its error is the one returned.
TEST(TicketValidationTest, TheFirstBrokenRuleDecides) {
  SessionTicket ticket = testing::valid_session_ticket();
  ticket.set_role(TicketRole(0));
  ticket.clear_nonce();
  set_permissions(ticket, {3, 1});
  EXPECT_EQ(validate_session_ticket(ticket, testing::valid_ticket_expectations()).error(),
            error(TicketErrorKind::InvalidValue, "role"));
}

}  // namespace
}  // namespace tandomar::session_ticket
