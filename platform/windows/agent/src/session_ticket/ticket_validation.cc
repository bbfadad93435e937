/*
 * Checks a decoded session ticket against what the caller expects for this request and this
 * moment, and stops at the first field that fails with a TicketError naming its kind and field.
 * validate_session_ticket runs the checks in a fixed order: session id, device bindings,
 * enumerations, times, opaque fields, entitlements. Only then does it turn the permission list
 * into a bit mask. Each helper returns an empty Check on success, so every step is a test of that
 * result followed by an early return.
 */
#include "session_ticket/ticket_validation.h"

#include <algorithm>
#include <string_view>

#include "common/saturating.h"

namespace tandomar::session_ticket {
namespace {

constexpr std::size_t MAX_DISPLAY_ID_BYTES = 128;
constexpr std::size_t MAX_ENTITLEMENTS = 32;
constexpr std::size_t MAX_TOKEN_BYTES = 64;
// With bit v-1 for value v, values 1 to 16 fill bits 0 to 15 of the mask.
constexpr int MAX_PERMISSION_VALUE = 16;

using Check = Result<void, TicketError>;

TicketError error(TicketErrorKind kind, std::string_view field = {}) { return {kind, field}; }

bool all_zero(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == 0; });
}

template <std::size_t N>
bool equals(std::string_view bytes, const ByteArray<N>& expected) {
  // The size test comes first, so std::equal never reads past the end of a shorter string. Each
  // char is compared as an unsigned byte, so bytes of 0x80 and up match the array's values.
  return bytes.size() == N &&
         std::equal(expected.begin(), expected.end(), bytes.begin(),
                    [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); });
}

// A random or identifying value: exactly `length` bytes, not all zero.
Check check_random_bytes(std::string_view bytes, std::size_t length, std::string_view field) {
  if (bytes.size() != length) return fail(error(TicketErrorKind::InvalidLength, field));
  if (all_zero(bytes)) return fail(error(TicketErrorKind::InvalidValue, field));
  return {};
}

Check check_session_id(const SessionTicket& ticket, const TicketExpectations& expected) {
  if (Check checked = check_random_bytes(ticket.session_id(), 16, "session_id"); !checked)
    return checked;
  // check_random_bytes has already required 16 non-zero bytes, so a wrong length is reported as
  // InvalidLength before any Mismatch.
  if (!equals(ticket.session_id(), expected.session_id)) {
    return fail(error(TicketErrorKind::Mismatch, "session_id"));
  }
  return {};
}

// Lengths first, then the expected pair, then the zero checks: a binding
// equal to the expectation can only be zero when the expectation is.
Check check_binding(const DeviceBinding& binding, const Uuid& device_id, const Bytes32& fingerprint,
                    std::string_view binding_name) {
  if (binding.device_id().size() != device_id.size()) {
    return fail(error(TicketErrorKind::InvalidLength, "device_id"));
  }
  if (binding.identity_key_fingerprint_sha256().size() != fingerprint.size()) {
    return fail(error(TicketErrorKind::InvalidLength, "identity_key_fingerprint_sha256"));
  }
  if (!equals(binding.device_id(), device_id) ||
      !equals(binding.identity_key_fingerprint_sha256(), fingerprint)) {
    return fail(error(TicketErrorKind::Mismatch, binding_name));
  }
  // Reached only when the binding equals the expectation, so a zero here means the expectation
  // itself was zero, and that still fails instead of passing as a match.
  if (all_zero(binding.device_id())) return fail(error(TicketErrorKind::InvalidValue, "device_id"));
  if (all_zero(binding.identity_key_fingerprint_sha256())) {
    return fail(error(TicketErrorKind::InvalidValue, "identity_key_fingerprint_sha256"));
  }
  return {};
}

Check check_bindings(const SessionTicket& ticket, const TicketExpectations& expected) {
  if (!ticket.has_requester()) return fail(error(TicketErrorKind::MissingField, "requester"));
  if (!ticket.has_target()) return fail(error(TicketErrorKind::MissingField, "target"));
  if (Check checked = check_binding(ticket.requester(), expected.requester_device_id,
                                    expected.requester_identity_fingerprint, "requester");
      !checked) {
    return checked;
  }
  if (Check checked = check_binding(ticket.target(), expected.target_device_id,
                                    expected.target_identity_fingerprint, "target");
      !checked) {
    return checked;
  }
  // Both bindings already match their expectations, so this fails when the expectations name the
  // same device for requester and target.
  if (ticket.requester().device_id() == ticket.target().device_id()) {
    return fail(error(TicketErrorKind::InvalidValue, "requester/target device"));
  }
  return {};
}

Check check_enumerations(const SessionTicket& ticket, const TicketExpectations& expected) {
  if (ticket.role() < 1 || ticket.role() > 3)
    return fail(error(TicketErrorKind::InvalidValue, "role"));
  if (ticket.approval_mode() < 1 || ticket.approval_mode() > 2) {
    return fail(error(TicketErrorKind::InvalidValue, "approval_mode"));
  }
  if (ticket.protocol_major() != expected.supported_protocol_major) {
    return fail(error(TicketErrorKind::Mismatch, "protocol_major"));
  }
  return {};
}

Check check_times(const SessionTicket& ticket, const TicketExpectations& expected) {
  const std::uint64_t issued = ticket.issued_at_unix_s();
  const std::uint64_t expires = ticket.expires_at_unix_s();
  // Example: issued 1000 and expires 1120 passes, a lifetime of exactly MAX_TICKET_LIFETIME_S.
  // Expires 1121, or expires 1000, fails as InvalidLifetime. The subtraction runs only once issued
  // < expires, so it cannot wrap.
  if (issued >= expires || expires - issued > MAX_TICKET_LIFETIME_S) {
    return fail(error(TicketErrorKind::InvalidLifetime));
  }
  if (expected.now_s >= expires) return fail(error(TicketErrorKind::Expired));
  // For that ticket, a now_s of 1120 or later is Expired. An issue time more than 30 s past now_s
  // is NotYetValid, so the ticket passes for now_s from 970 up to 1119.
  if (issued > saturating_add(expected.now_s, TICKET_CLOCK_SKEW_S)) {
    return fail(error(TicketErrorKind::NotYetValid));
  }
  return {};
}

Check check_opaque_fields(const SessionTicket& ticket) {
  const std::pair<std::string_view, std::string_view> random_fields[] = {
      {ticket.nonce(), "nonce"},
      {ticket.requester_dtls_fingerprint_sha256(), "requester_dtls_fingerprint_sha256"},
      {ticket.target_dtls_fingerprint_sha256(), "target_dtls_fingerprint_sha256"},
  };
  for (const auto& [bytes, field] : random_fields) {
    // Each field must be exactly 32 bytes and not all zero; the first one that fails is reported
    // by its name.
    if (Check checked = check_random_bytes(bytes, 32, field); !checked) return checked;
  }
  // display_id may be empty; only its length is bounded.
  if (ticket.display_id().size() > MAX_DISPLAY_ID_BYTES) {
    return fail(error(TicketErrorKind::TooLongOrTooMany, "display_id"));
  }
  if (!is_printable_token(ticket.signing_key_id())) {
    return fail(error(TicketErrorKind::InvalidValue, "signing_key_id"));
  }
  return {};
}

Check check_entitlements(const SessionTicket& ticket) {
  if (static_cast<std::size_t>(ticket.entitlements_size()) > MAX_ENTITLEMENTS) {
    return fail(error(TicketErrorKind::TooLongOrTooMany, "entitlements"));
  }
  const std::string* previous = nullptr;
  // Each entitlement must be a printable token and strictly greater than the one before it, which
  // rejects duplicates as well as unsorted lists: {"a", "ab", "b"} passes, while {"b", "a"} and
  // {"a", "a"} fail.
  for (const std::string& entitlement : ticket.entitlements()) {
    if (!is_printable_token(entitlement))
      return fail(error(TicketErrorKind::InvalidValue, "entitlement"));
    // std::string compares bytewise, a prefix first.
    if (previous != nullptr && !(*previous < entitlement)) {
      return fail(error(TicketErrorKind::InvalidValue, "entitlement order"));
    }
    previous = &entitlement;
  }
  return {};
}

TicketError permission_error(PermissionErrorReason reason) {
  return {TicketErrorKind::PermissionError, "permissions", reason};
}

// Example: [1, 3] gives 0b101, that is 5, and [16] gives 0x8000. An empty list gives 0.
Result<std::uint32_t, TicketError> permission_bits(const SessionTicket& ticket) {
  std::uint32_t bits = 0;
  int previous = 0;
  for (const int value : ticket.permissions()) {
    if (value < 0 || value > MAX_PERMISSION_VALUE)
      return fail(permission_error(PermissionErrorReason::UnknownValue));
    // Given this order, a value outside 0 to 16 is UnknownValue, 0 is Unspecified, and [2, 2] is
    // Duplicate before it could count as NotAscending. [3, 2] is NotAscending.
    if (value == 0) return fail(permission_error(PermissionErrorReason::Unspecified));
    const std::uint32_t bit = std::uint32_t{1} << (value - 1);
    if ((bits & bit) != 0) return fail(permission_error(PermissionErrorReason::Duplicate));
    if (value <= previous) return fail(permission_error(PermissionErrorReason::NotAscending));
    bits |= bit;
    previous = value;
  }
  return bits;
}

}  // namespace

// Bytes must lie in 0x21 to 0x7E, which leaves out space, control characters and every byte of
// 0x80 or more. The empty string fails.
bool is_printable_token(std::string_view text) {
  return !text.empty() && text.size() <= MAX_TOKEN_BYTES &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x21 && c <= 0x7E; });
}

Result<std::uint32_t, TicketError> validate_session_ticket(const SessionTicket& ticket,
                                                           const TicketExpectations& expected) {
  // The first failure is returned as it is, and the later checks do not run.
  for (Check (*check)(const SessionTicket&, const TicketExpectations&) :
       {check_session_id, check_bindings, check_enumerations, check_times}) {
    if (Check checked = check(ticket, expected); !checked) return fail(checked.error());
  }
  if (Check checked = check_opaque_fields(ticket); !checked) return fail(checked.error());
  if (Check checked = check_entitlements(ticket); !checked) return fail(checked.error());
  return permission_bits(ticket);
}

}  // namespace tandomar::session_ticket
