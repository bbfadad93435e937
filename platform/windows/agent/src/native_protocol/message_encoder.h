#ifndef TANDOMAR_NATIVE_PROTOCOL_MESSAGE_ENCODER_H_
#define TANDOMAR_NATIVE_PROTOCOL_MESSAGE_ENCODER_H_

#include <cstdint>
#include <string>

#include "common/result.h"
#include "native_protocol/messages.h"

// Compact JSON output: no white space between tokens, members in their
// fixed order, quotation mark and backslash escaped, \b \t \n \f \r for
// those controls, \u00xx (lowercase) for the other characters below U+0020,
// everything else (U+007F and non-ASCII included) as raw UTF-8.
namespace tandomar::native_protocol {

enum class EncodeError : std::uint8_t {
  InvalidText,  // a string that is not valid UTF-8
};

Result<std::string, EncodeError> encode_outgoing_message(const OutgoingMessage& message);

// A control event as it would travel on the wire: "type" first, then its
// members in their fixed order; "x" and "y" in the shortest decimal text
// that reads back as the same 32-bit float, or null when not finite.
Result<std::string, EncodeError> encode_control_message(const ControlMessage& control);

}  // namespace tandomar::native_protocol

#endif  // TANDOMAR_NATIVE_PROTOCOL_MESSAGE_ENCODER_H_
