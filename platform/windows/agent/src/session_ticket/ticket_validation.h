#ifndef TANDOMAR_SESSION_TICKET_TICKET_VALIDATION_H_
#define TANDOMAR_SESSION_TICKET_TICKET_VALIDATION_H_

#include <cstdint>
#include <string_view>

#include "common/byte_array.h"
#include "common/result.h"
#include "native_protocol/text_encodings.h"
#include "session_ticket/session_ticket.pb.h"
#include "session_ticket/ticket_error.h"

namespace tandomar::session_ticket {

inline constexpr std::uint64_t MAX_TICKET_LIFETIME_S = 120;
inline constexpr std::uint64_t TICKET_CLOCK_SKEW_S = 30;
inline constexpr std::uint32_t SUPPORTED_PROTOCOL_MAJOR = 1;

using native_protocol::Uuid;

// What a ticket must say to be valid for this request on this device now.
struct TicketExpectations {
  Uuid session_id{};
  Uuid requester_device_id{};
  Uuid target_device_id{};
  Bytes32 requester_identity_fingerprint{};
  Bytes32 target_identity_fingerprint{};
  std::uint64_t now_s = 0;
  std::uint32_t supported_protocol_major = SUPPORTED_PROTOCOL_MAJOR;
};

// Checks every field of a decoded ticket, in a fixed order, and returns its
// permission bits (bit v-1 for permission value v).
Result<std::uint32_t, TicketError> validate_session_ticket(const SessionTicket& ticket,
                                                           const TicketExpectations& expected);

// 1 to 64 bytes, each printable ASCII without space: key ids, entitlements.
bool is_printable_token(std::string_view text);

}  // namespace tandomar::session_ticket

#endif  // TANDOMAR_SESSION_TICKET_TICKET_VALIDATION_H_
