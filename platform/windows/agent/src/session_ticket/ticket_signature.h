#ifndef TANDOMAR_SESSION_TICKET_TICKET_SIGNATURE_H_
#define TANDOMAR_SESSION_TICKET_TICKET_SIGNATURE_H_

#include <cstdint>
#include <string_view>

#include "common/byte_array.h"
#include "common/result.h"
#include "session_ticket/session_ticket.pb.h"
#include "session_ticket/ticket_error.h"
#include "session_ticket/ticket_validation.h"

namespace tandomar::session_ticket {

// Prefixed to the ticket bytes before signing, so that a signature over a
// ticket can never be taken for a signature over anything else. The zero
// byte is part of it.
inline constexpr std::string_view TICKET_SIGNATURE_DOMAIN{"tandomar-connect/session-ticket/v1\0",
                                                          35};

struct VerifiedTicket {
  SessionTicket ticket;
  std::uint32_t permission_bits = 0;
  Bytes32 ticket_digest{};  // SHA-256 of the ticket bytes alone
};

// Whether 32 bytes can ever verify a signature: the canonical encoding of
// a point on the curve that is not of small order.
bool is_usable_public_key(const Bytes32& public_key);

// Re-checks the sizes and canonical form, binds the ticket to the key id,
// verifies the Ed25519 signature over the domain-prefixed ticket bytes with
// the strict rules (canonical S, no small-order R or key), then validates
// every field against `expected`.
Result<VerifiedTicket, TicketError> verify_ticket_signature(
    const SignedSessionTicket& signed_ticket, std::string_view key_id, const Bytes32& public_key,
    const TicketExpectations& expected);

}  // namespace tandomar::session_ticket

#endif  // TANDOMAR_SESSION_TICKET_TICKET_SIGNATURE_H_
