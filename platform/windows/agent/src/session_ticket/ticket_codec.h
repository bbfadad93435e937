#ifndef TANDOMAR_SESSION_TICKET_TICKET_CODEC_H_
#define TANDOMAR_SESSION_TICKET_TICKET_CODEC_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "common/result.h"
#include "session_ticket/session_ticket.pb.h"

// Strict decoding of session tickets: a ticket is accepted only in its one
// canonical encoding, so that the bytes that were signed are the only bytes
// that mean this ticket.
namespace tandomar::session_ticket {

// Bounds the decoded signedTicket, the input of each decoder and the
// ticket inside it.
inline constexpr std::size_t MAX_TICKET_BYTES = 4096;

enum class TicketDecodeReason : std::uint8_t {
  InputOverLimit,
  // The wire format itself is broken: a bad varint, key, wire type or
  // length, a nesting limit, or a string that is not UTF-8.
  Malformed,
  // It parses, but is not the canonical encoding of what it holds.
  NonCanonical,
};

// Stays inside the host: every decoding failure reaches the caller as the
// same ticket-invalid sentence.
struct TicketDecodeError {
  TicketDecodeReason reason;
  std::string_view message;  // "SignedSessionTicket" or "SessionTicket"
  bool operator==(const TicketDecodeError&) const = default;
};

Result<SignedSessionTicket, TicketDecodeError> decode_signed_session_ticket(std::string_view input,
                                                                            std::size_t limit);
Result<SessionTicket, TicketDecodeError> decode_session_ticket(std::string_view input,
                                                               std::size_t limit);

// The canonical encodings. They write the known fields only, whatever else
// a parsed message may have kept; a DeviceBinding is written as part of its
// ticket.
std::string encode_signed_session_ticket(const SignedSessionTicket& signed_ticket);
std::string encode_session_ticket(const SessionTicket& ticket);

}  // namespace tandomar::session_ticket

#endif  // TANDOMAR_SESSION_TICKET_TICKET_CODEC_H_
