#include "session_ticket/ticket_signature.h"

#include <sodium.h>

#include <string>

#include "session_ticket/ticket_codec.h"

namespace tandomar::session_ticket {
namespace {

constexpr std::size_t SIGNATURE_BYTES = 64;

TicketError error(TicketErrorKind kind, std::string_view field = {}) { return {kind, field}; }

const unsigned char* unsigned_bytes(std::string_view bytes) {
  return reinterpret_cast<const unsigned char*>(bytes.data());
}

// Whether the 32 bytes decode to a point on the curve. Small-order and
// mixed-order points count as points here: the signature check refuses the
// small-order ones, and mixed-order keys are valid Ed25519 keys.
// (crypto_core_ed25519_is_valid_point would also refuse mixed order.)
bool decodes_to_curve_point(const Bytes32& key) {
  unsigned char sum[crypto_core_ed25519_BYTES];
  return crypto_core_ed25519_add(sum, key.data(), key.data()) == 0;
}

// The encoding of the identity point: a one followed by zeros.
constexpr Bytes32 IDENTITY{1};

// Small-order points are those that eight times over give the identity.
bool has_small_order(const Bytes32& point) {
  Bytes32 multiple = point;
  for (int doubling = 0; doubling < 3; ++doubling) {
    Bytes32 doubled{};
    if (crypto_core_ed25519_add(doubled.data(), multiple.data(), multiple.data()) != 0) {
      return false;
    }
    multiple = doubled;
  }
  return multiple == IDENTITY;
}

// libsodium's detached verification is pure Ed25519 and refuses a
// non-canonical S and small-order R or A, comparing R in constant time.
bool signature_verifies(std::string_view signature, std::string_view ticket, const Bytes32& key) {
  std::string message;
  message.reserve(TICKET_SIGNATURE_DOMAIN.size() + ticket.size());
  message.append(TICKET_SIGNATURE_DOMAIN);
  message.append(ticket);
  return crypto_sign_verify_detached(unsigned_bytes(signature), unsigned_bytes(message),
                                     message.size(), key.data()) == 0;
}

}  // namespace

bool is_usable_public_key(const Bytes32& public_key) {
  // Adding the identity writes the point back in its one canonical
  // spelling; libsodium's verification refuses every other spelling.
  Bytes32 same{};
  const bool canonical_point =
      crypto_core_ed25519_add(same.data(), public_key.data(), IDENTITY.data()) == 0 &&
      same == public_key;
  return canonical_point && !has_small_order(public_key);
}

Result<VerifiedTicket, TicketError> verify_ticket_signature(
    const SignedSessionTicket& signed_ticket, std::string_view key_id, const Bytes32& public_key,
    const TicketExpectations& expected) {
  if (encode_signed_session_ticket(signed_ticket).size() > MAX_TICKET_BYTES) {
    return fail(error(TicketErrorKind::SizeLimit, "signed ticket"));
  }
  const std::string& ticket_bytes = signed_ticket.ticket();
  if (ticket_bytes.size() > MAX_TICKET_BYTES)
    return fail(error(TicketErrorKind::SizeLimit, "ticket payload"));
  // Decoded again here rather than trusted from the caller: what is
  // verified below must be what these bytes say. The decoder refuses any
  // bytes that are not the canonical encoding of what they hold, so no
  // second comparison is needed.
  Result<SessionTicket, TicketDecodeError> decoded =
      decode_session_ticket(ticket_bytes, MAX_TICKET_BYTES);
  if (!decoded) return fail(error(TicketErrorKind::DecodeError, decoded.error().message));
  // Byte for byte: no case folding, no trimming. Neither side is secret.
  if (decoded->signing_key_id() != key_id)
    return fail(error(TicketErrorKind::KeyIdentifierMismatch));
  if (!is_printable_token(key_id))
    return fail(error(TicketErrorKind::InvalidKeyMaterial, "key ID"));
  // A key that is no curve point is reported before anything about the
  // signature. libsodium's check fails for every such key, so the key is
  // decoded on its own only once the signature has failed, to tell the two
  // apart: on the way to success it cost a fifth of the whole check.
  const auto key_or = [&](TicketError signature_error) {
    if (!decodes_to_curve_point(public_key)) {
      return error(TicketErrorKind::InvalidKeyMaterial, "ticket public key");
    }
    return signature_error;
  };
  const std::string& signature = signed_ticket.signature();
  if (signature.size() != SIGNATURE_BYTES) {
    return fail(key_or(error(TicketErrorKind::InvalidKeyMaterial, "ticket signature")));
  }
  if (!signature_verifies(signature, ticket_bytes, public_key)) {
    return fail(key_or(error(TicketErrorKind::SignatureInvalid)));
  }
  VerifiedTicket verified{std::move(*decoded), 0, {}};
  crypto_hash_sha256(verified.ticket_digest.data(), unsigned_bytes(ticket_bytes),
                     ticket_bytes.size());
  Result<std::uint32_t, TicketError> bits = validate_session_ticket(verified.ticket, expected);
  if (!bits) return fail(bits.error());
  verified.permission_bits = *bits;
  return verified;
}

}  // namespace tandomar::session_ticket
