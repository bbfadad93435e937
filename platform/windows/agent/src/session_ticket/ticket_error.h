#ifndef TANDOMAR_SESSION_TICKET_TICKET_ERROR_H_
#define TANDOMAR_SESSION_TICKET_TICKET_ERROR_H_

#include <cstdint>
#include <string_view>

namespace tandomar::session_ticket {

enum class TicketErrorKind : std::uint8_t {
  // Size, decoding and key material.
  SizeLimit,
  DecodeError,  // non-canonical bytes included
  KeyIdentifierMismatch,
  InvalidKeyMaterial,
  SignatureInvalid,
  // Field validation.
  MissingField,
  InvalidLength,
  InvalidValue,
  TooLongOrTooMany,
  PermissionError,
  Expired,
  NotYetValid,
  InvalidLifetime,
  Mismatch,
};

enum class PermissionErrorReason : std::uint8_t {
  None,
  UnknownValue,
  Unspecified,
  Duplicate,
  NotAscending
};

// Why a ticket was refused. It never leaves the host; the caller only ever
// learns that the ticket is invalid.
struct TicketError {
  TicketErrorKind kind;
  std::string_view field;  // a ticket field name, or "" where none applies
  PermissionErrorReason permission_reason = PermissionErrorReason::None;
  bool operator==(const TicketError&) const = default;
};

}  // namespace tandomar::session_ticket

#endif  // TANDOMAR_SESSION_TICKET_TICKET_ERROR_H_
