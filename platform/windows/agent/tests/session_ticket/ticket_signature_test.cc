// Signature verification: pure Ed25519 over the domain-prefixed ticket
// bytes, with the strict rules, and nothing accepted that was not signed.

#include "session_ticket/ticket_signature.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <functional>

#include "common/byte_array.h"
#include "session_ticket/ticket_codec.h"
#include "support/ticket_fixtures.h"

namespace tandomar::session_ticket {
namespace {

using testing::TICKET_KEY_ID;

// The order L of the base point, little-endian.
constexpr Bytes32 GROUP_ORDER = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                 0xa2, 0xde, 0xf9, 0xde, 0x14, 0,    0,    0,    0,    0,    0,
                                 0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};
// The neutral element: a point of small order.
constexpr Bytes32 NEUTRAL_POINT = {1};
// A point of order 8.
const Bytes32 ORDER_EIGHT_POINT = [] {
  // Checks verify_ticket_signature against signatures built by hand with libsodium's Ed25519
  // primitives, so that forms a normal signer never makes can be tested. These include a
  // non-reduced S, a small-order R or public key, a message without the domain prefix, and a
  // mixed-order key that must still be accepted. Each case starts from a properly signed fixture
  // ticket held in a Signed record, edits one part, and expects one exact TicketError. The helpers
  // challenge, multiply_add and signing_scalar recompute parts of the equation [S]B = R + [k]A, so
  // crafted values can make it hold. Field checks such as expiry run only after the signature is
  // accepted.
  Bytes32 point{};
  sodium_hex2bin(point.data(), point.size(),
                 "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a", 64, nullptr,
                 nullptr, nullptr);
  return point;
}();
// y = 2 has no x on the curve.
constexpr Bytes32 NOT_A_POINT = {2};

// Copies a 32-byte value into a string so that R and S can be concatenated into a 64-byte
// signature.
std::string as_bytes(const Bytes32& value) { return std::string(value.begin(), value.end()); }

// The verifier checks signatures over TICKET_SIGNATURE_DOMAIN followed by the ticket bytes.
// Crafted signatures must hash this same message.
std::string signed_message(std::string_view ticket) {
  return std::string(TICKET_SIGNATURE_DOMAIN) + std::string(ticket);
}

// Ed25519 arithmetic for signatures that a normal signer would never make.
Bytes32 base_times(const Bytes32& scalar) {
  Bytes32 point{};
  // The noclamp variant multiplies by the scalar as given. Clamping would change the scalar and
  // break the crafted equation.
  EXPECT_EQ(crypto_scalarmult_ed25519_base_noclamp(point.data(), scalar.data()), 0);
  return point;
}

// Computes the challenge k as SHA-512 over R, A and the message in that order, reduced mod L. A
// must be the public key the verifier is given, which is the crafted one where a test replaces it.
Bytes32 challenge(const Bytes32& r, const Bytes32& a, std::string_view message) {
  ByteArray<64> hash{};
  crypto_hash_sha512_state state;
  crypto_hash_sha512_init(&state);
  crypto_hash_sha512_update(&state, r.data(), r.size());
  crypto_hash_sha512_update(&state, a.data(), a.size());
  crypto_hash_sha512_update(&state, reinterpret_cast<const unsigned char*>(message.data()),
                            message.size());
  crypto_hash_sha512_final(&state, hash.data());
  Bytes32 k{};
  crypto_core_ed25519_scalar_reduce(k.data(), hash.data());
  return k;
}

Bytes32 multiply_add(const Bytes32& x, const Bytes32& y, const Bytes32& z) {  // x*y + z mod L
  Bytes32 product{}, sum{};
  crypto_core_ed25519_scalar_mul(product.data(), x.data(), y.data());
  crypto_core_ed25519_scalar_add(sum.data(), product.data(), z.data());
  return sum;
}

// S + L, little-endian, for an S below 2^253.
Bytes32 plus_group_order(const Bytes32& s) {
  // Adds byte by byte with carry. Since S and L are both below 2^253, the sum fits in 32 bytes
  // with no carry left over. The result is a second encoding of the same scalar.
  Bytes32 sum{};
  unsigned carry = 0;
  for (std::size_t i = 0; i < sum.size(); ++i) {
    carry += s[i] + GROUP_ORDER[i];
    sum[i] = static_cast<std::uint8_t>(carry);
    carry >>= 8;
  }
  return sum;
}

// The fixture key's plain Ed25519 signature over `message`, with no domain.
std::string sign_without_domain(std::string_view message) {
  Bytes32 public_key{};
  ByteArray<64> secret_key{};
  // Rebuilds libsodium's 64-byte secret key from the fixture seed, because crypto_sign_detached
  // needs that form rather than the seed.
  crypto_sign_seed_keypair(public_key.data(), secret_key.data(),
                           testing::ticket_signing_key().seed().data());
  std::string signature(64, '\0');
  crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                       secret_key.data());
  return signature;
}

// The fixture key's secret scalar a, with A = [a]B (RFC 8032: the clamped
// first half of SHA-512 of the seed), reduced mod L.
Bytes32 signing_scalar() {
  ByteArray<64> hash{};
  const auto& seed = testing::ticket_signing_key().seed();
  crypto_hash_sha512(hash.data(), seed.data(), seed.size());
  // Clamping clears the low three bits and the top bit of the first half and sets bit 254.
  hash[0] &= 248;
  hash[31] &= 127;
  hash[31] |= 64;
  // Zeroes the upper 32 hash bytes, so the 64-byte reduce below sees only the clamped half.
  std::fill(hash.begin() + 32, hash.end(), 0);
  Bytes32 a{};
  // The clamped value can exceed L, so it is reduced to a canonical scalar for scalar_mul.
  crypto_core_ed25519_scalar_reduce(a.data(), hash.data());
  return a;
}

// Holds the inputs of one verify call, defaulting to the fixture ticket bytes, key id and public
// key but with no signature. properly_signed fills the signature in, and each case then edits one
// field.
struct Signed {
  std::string ticket = testing::valid_session_ticket().SerializeAsString();
  std::string signature;
  std::string key_id = std::string(TICKET_KEY_ID);
  Bytes32 public_key = testing::ticket_signing_key().public_key();
};

Signed properly_signed() {
  Signed s;
  // The fixture signer's output must verify, so, unlike sign_without_domain, it covers the domain
  // prefix.
  s.signature = testing::ticket_signing_key().sign(s.ticket);
  return s;
}

// Wraps ticket and signature in a SignedSessionTicket message and verifies it with the fixture
// expectations, unless a test passes its own, such as a later clock.
Result<VerifiedTicket, TicketError> verify(
    const Signed& s, const TicketExpectations& expected = testing::valid_ticket_expectations()) {
  SignedSessionTicket signed_ticket;
  signed_ticket.set_ticket(s.ticket);
  signed_ticket.set_signature(s.signature);
  return verify_ticket_signature(signed_ticket, s.key_id, s.public_key, expected);
}

TEST(TicketSignatureTest, AcceptsTheSignedTicketAndDigestsItsBytes) {
  const Signed s = properly_signed();
  const auto verified = verify(s);
  ASSERT_TRUE(verified);
  EXPECT_EQ(verified->permission_bits, 0b101u);
  EXPECT_EQ(verified->ticket.display_id(), "primary");
  Bytes32 expected{};
  crypto_hash_sha256(expected.data(), reinterpret_cast<const unsigned char*>(s.ticket.data()),
                     s.ticket.size());
  // The digest is SHA-256 of the inner ticket bytes, not of the signed wrapper.
  EXPECT_EQ(verified->ticket_digest, expected);
}

// A key with a small-order component is still a valid Ed25519 key; only
// small-order keys themselves are refused.
TEST(TicketSignatureTest, AcceptsAMixedOrderKey) {
  Bytes32 a{};
  // A fresh secret scalar a. The public key becomes [a]B plus the order-8 point.
  crypto_core_ed25519_scalar_random(a.data());
  Bytes32 mixed{};
  ASSERT_EQ(crypto_core_ed25519_add(mixed.data(), base_times(a).data(), ORDER_EIGHT_POINT.data()),
            0);
  ASSERT_EQ(crypto_core_ed25519_is_valid_point(mixed.data()), 0);  // the stricter check refuses it

  Signed s;
  s.public_key = mixed;
  const std::string message = signed_message(s.ticket);
  // [S]B - [k]A' equals R only when k is a multiple of 8, which kills the
  // order-8 component; try nonces until it is.
  for (int attempt = 0; attempt < 1000 && s.signature.empty(); ++attempt) {
    Bytes32 r{};
    crypto_core_ed25519_scalar_random(r.data());
    const Bytes32 big_r = base_times(r);
    // k is hashed over the mixed key, exactly as the verifier will hash it.
    const Bytes32 k = challenge(big_r, mixed, message);
    // The low three bits of the little-endian first byte give k mod 8. About one nonce in eight
    // passes, so 1000 attempts all failing is vanishingly unlikely.
    if ((k[0] & 7) != 0) continue;
    // S = k*a + r mod L with R = [r]B, so [S]B equals R plus [k][a]B. The [k] multiple of the
    // order-8 part vanishes because k is a multiple of 8.
    s.signature = as_bytes(big_r) + as_bytes(multiply_add(k, a, r));
  }
  // Stops here if no nonce qualified, rather than verifying an empty signature.
  ASSERT_FALSE(s.signature.empty());
  EXPECT_TRUE(verify(s));
}

struct SignatureCase {
  const char* rule;
  std::function<void(Signed&)> change;
  TicketError expected;
};

// Each row breaks one thing in an otherwise properly signed ticket. The expected field text names
// what was refused and is empty for signature and key-id failures.
const SignatureCase SIGNATURE_CASES[] = {
    {"signed without the domain",
     [](Signed& s) { s.signature = sign_without_domain(s.ticket); },
     {TicketErrorKind::SignatureInvalid, ""}},
    {"signed with the domain text but no zero byte",
     [](Signed& s) {
       // Per the row name, the domain ends in a zero byte. A signature over the text without that
       // byte is refused.
       s.signature = sign_without_domain("tandomar-connect/session-ticket/v1" + s.ticket);
     },
     {TicketErrorKind::SignatureInvalid, ""}},
    {"S + L instead of S",
     [](Signed& s) {
       Bytes32 big_s{};
       std::copy(s.signature.begin() + 32, s.signature.end(), big_s.begin());
       // Keeps R and replaces S with S + L, the same scalar written above L, which a strict
       // verifier refuses.
       s.signature = s.signature.substr(0, 32) + as_bytes(plus_group_order(big_s));
     },
     {TicketErrorKind::SignatureInvalid, ""}},
    {"R of small order, equation holding",
     [](Signed& s) {
       // With R the neutral element and S = k*a, [S]B - [k]A is R.
       const Bytes32 a = signing_scalar();
       const Bytes32 k = challenge(NEUTRAL_POINT, s.public_key, signed_message(s.ticket));
       // With a zero addend, S = k*a. With R neutral, [S]B = [k]A, so the equation holds and only
       // the small-order check on R can refuse the signature.
       s.signature = as_bytes(NEUTRAL_POINT) + as_bytes(multiply_add(k, a, Bytes32{}));
     },
     {TicketErrorKind::SignatureInvalid, ""}},
    {"a public key of small order, equation holding",
     [](Signed& s) {
       // [k]A vanishes, so R = [S]B satisfies the equation.
       Bytes32 scalar{};
       // Any scalar works. With A neutral, [k]A is neutral for every k, so R = [scalar]B and S =
       // scalar satisfy the equation.
       crypto_core_ed25519_scalar_random(scalar.data());
       s.public_key = NEUTRAL_POINT;
       s.signature = as_bytes(base_times(scalar)) + as_bytes(scalar);
     },
     {TicketErrorKind::SignatureInvalid, ""}},
    {"a public key that is not a curve point",
     [](Signed& s) { s.public_key = NOT_A_POINT; },
     {TicketErrorKind::InvalidKeyMaterial, "ticket public key"}},
    {"a public key that is not a curve point, with a 63-byte signature",
     [](Signed& s) {
       s.public_key = NOT_A_POINT;
       // With both key and signature length broken, the error names the public key, so the key is
       // checked first.
       s.signature.pop_back();
     },
     {TicketErrorKind::InvalidKeyMaterial, "ticket public key"}},
    {"another key's signature",
     [](Signed& s) { s.signature = ticket_issuer::SigningKey::generate().sign(s.ticket); },
     {TicketErrorKind::SignatureInvalid, ""}},
    {"one ticket byte changed after signing",
     [](Signed& s) {
       // Flips one bit five bytes into the nonce inside the serialized ticket, so the signed bytes
       // no longer match.
       s.ticket[s.ticket.find(testing::valid_session_ticket().nonce()) + 5] ^= 0x01;
     },
     {TicketErrorKind::SignatureInvalid, ""}},
    {"a 63-byte signature",
     [](Signed& s) { s.signature.pop_back(); },
     {TicketErrorKind::InvalidKeyMaterial, "ticket signature"}},
    {"a 65-byte signature",
     [](Signed& s) { s.signature.push_back('\0'); },
     {TicketErrorKind::InvalidKeyMaterial, "ticket signature"}},
    {"a key id differing in case",
     [](Signed& s) { s.key_id = "Issuer-2026-12"; },
     {TicketErrorKind::KeyIdentifierMismatch, ""}},
    {"a key id with a space, named by the ticket too",
     [](Signed& s) {
       SessionTicket ticket = testing::valid_session_ticket();
       // The ticket names the same spaced key id that is passed in, and it is re-signed. The ids
       // match and the signature holds, so only the key id's own syntax can refuse it.
       ticket.set_signing_key_id("issuer 2026");
       s.ticket = ticket.SerializeAsString();
       s.key_id = "issuer 2026";
       s.signature = testing::ticket_signing_key().sign(s.ticket);
     },
     {TicketErrorKind::InvalidKeyMaterial, "key ID"}},
    {"a signed ticket over 4096 bytes",
     [](Signed& s) { s.ticket.append(4097 - s.ticket.size(), '\0'); },
     {TicketErrorKind::SizeLimit, "signed ticket"}},
    {"a properly signed ticket with an unknown field",
     [](Signed& s) {
       // Appends an unknown field and re-signs. The signature holds, and the canonical decode
       // refuses the ticket.
       s.ticket += testing::bytes_of({0x98, 0x01, 0x01});
       s.signature = testing::ticket_signing_key().sign(s.ticket);
     },
     {TicketErrorKind::DecodeError, "SessionTicket"}},
};

TEST(TicketSignatureTest, RefusesWhatWasNotSignedStrictly) {
  for (const SignatureCase& c : SIGNATURE_CASES) {
    SCOPED_TRACE(c.rule);
    // Each row starts from a fresh properly signed record.
    Signed s = properly_signed();
    c.change(s);
    const auto verified = verify(s);
    ASSERT_FALSE(verified);
    EXPECT_EQ(verified.error(), c.expected);
  }
}

TEST(TicketSignatureTest, ValidatesFieldsOnlyAfterTheSignature) {
  TicketExpectations late = testing::valid_ticket_expectations();
  // Moving the clock 110 s past the fixture's now makes the signed fixture ticket expire.
  late.now_s += 110;
  EXPECT_EQ(verify(properly_signed(), late).error(), (TicketError{TicketErrorKind::Expired, ""}));

  Signed unsigned_ticket = properly_signed();
  // The same late clock with a broken signature gives SignatureInvalid, not Expired, because the
  // signature is checked before any field.
  unsigned_ticket.signature[0] ^= 0x01;
  EXPECT_EQ(verify(unsigned_ticket, late).error().kind, TicketErrorKind::SignatureInvalid);
}

}  // namespace
}  // namespace tandomar::session_ticket
