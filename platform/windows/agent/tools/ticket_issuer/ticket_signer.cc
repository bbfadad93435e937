/*
 * Holds an Ed25519 key made from a 32-byte seed and produces the signedTicket text. The ticket is
 * serialised once, signed behind a domain prefix, wrapped with its signature in a
 * SignedSessionTicket, and base64url-encoded.
 */
#include "ticket_issuer/ticket_signer.h"

#include <sodium.h>

#include <cstdlib>
#include <span>

#include "native_protocol/text_encodings.h"
#include "session_ticket/ticket_signature.h"

namespace tandomar::ticket_issuer {

SigningKey SigningKey::generate() {
  if (sodium_init() < 0) std::abort();
  Bytes32 seed{};
  randombytes_buf(seed.data(), seed.size());
  return from_seed(seed);
}

SigningKey SigningKey::from_seed(const Bytes32& seed) {
  // Idempotent; whoever signs first sets libsodium up.
  if (sodium_init() < 0) std::abort();
  SigningKey key;
  key.seed_ = seed;
  // Derivation is deterministic, so the same seed always yields the same public key and a saved
  // seed restores the whole key.
  if (crypto_sign_seed_keypair(key.public_key_.data(), key.secret_key_.data(), seed.data()) != 0) {
    std::abort();  // cannot fail for a 32-byte seed
  }
  return key;
}

std::string SigningKey::sign(std::string_view ticket_bytes) const {
  // The signature covers the domain followed by the ticket bytes, so a verifier must put the same
  // domain in front or the check fails.
  std::string message(session_ticket::TICKET_SIGNATURE_DOMAIN);
  message.append(ticket_bytes);
  std::string signature(crypto_sign_BYTES, '\0');
  crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                       secret_key_.data());
  return signature;
}

std::string signed_ticket_bytes(std::string_view ticket_bytes, std::string_view signature) {
  session_ticket::SignedSessionTicket signed_ticket;
  signed_ticket.set_ticket(std::string(ticket_bytes));
  signed_ticket.set_signature(std::string(signature));
  return signed_ticket.SerializeAsString();
}

std::string issue_signed_ticket(const session_ticket::SessionTicket& ticket,
                                const SigningKey& key) {
  const std::string ticket_bytes = ticket.SerializeAsString();
  // The very bytes that were signed are the ones embedded, so the host verifies them as received
  // rather than a re-serialisation.
  return base64url(signed_ticket_bytes(ticket_bytes, key.sign(ticket_bytes)));
}

std::string base64url(std::string_view bytes) {
  return native_protocol::encode_base64url(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace tandomar::ticket_issuer
