#ifndef TANDOMAR_TOOLS_TICKET_ISSUER_TICKET_SIGNER_H_
#define TANDOMAR_TOOLS_TICKET_ISSUER_TICKET_SIGNER_H_

#include <string>
#include <string_view>

#include "common/byte_array.h"
#include "session_ticket/session_ticket.pb.h"

// The issuing side of session tickets: signs ticket bytes the way the host
// verifies them. Used by the ticket tool, the demo and the tests.
namespace tandomar::ticket_issuer {

// An Ed25519 key pair, kept as its 32-byte seed.
class SigningKey {
 public:
  static SigningKey generate();
  static SigningKey from_seed(const Bytes32& seed);

  const Bytes32& seed() const { return seed_; }
  const Bytes32& public_key() const { return public_key_; }
  // The 64-byte signature over "tandomar-connect/session-ticket/v1", a zero
  // byte, then `ticket_bytes`.
  std::string sign(std::string_view ticket_bytes) const;

 private:
  Bytes32 seed_{};
  Bytes32 public_key_{};
  ByteArray<64> secret_key_{};
};

// The SignedSessionTicket bytes for these ticket bytes and signature:
// ticket first, then signature, as the canonical encoding writes them.
std::string signed_ticket_bytes(std::string_view ticket_bytes, std::string_view signature);

// Serialises `ticket`, signs it and returns the signedTicket text the
// session-start request carries (unpadded base64url).
std::string issue_signed_ticket(const session_ticket::SessionTicket& ticket, const SigningKey& key);

// base64url without padding, for texts built from raw bytes.
std::string base64url(std::string_view bytes);

}  // namespace tandomar::ticket_issuer

#endif  // TANDOMAR_TOOLS_TICKET_ISSUER_TICKET_SIGNER_H_
