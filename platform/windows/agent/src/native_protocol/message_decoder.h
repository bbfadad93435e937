#ifndef TANDOMAR_NATIVE_PROTOCOL_MESSAGE_DECODER_H_
#define TANDOMAR_NATIVE_PROTOCOL_MESSAGE_DECODER_H_

#include <cstdint>
#include <string_view>

#include "common/result.h"
#include "native_protocol/messages.h"

namespace tandomar::native_protocol {

enum class DecodeError : std::uint8_t {
  Json,    // not a strict JSON document
  Schema,  // valid JSON of the wrong shape
};

// Decoding is all or nothing. Objects refuse unknown, missing, duplicate and
// null members; "status", "diagnostics" and the "stop" command ignore
// members besides "type". Integers must be written as integers and fit
// their type; floats are rounded once from the number text.
Result<IncomingMessage, DecodeError> decode_incoming_message(std::string_view payload);
Result<HostConfig, DecodeError> decode_host_config(std::string_view text);

}  // namespace tandomar::native_protocol

#endif  // TANDOMAR_NATIVE_PROTOCOL_MESSAGE_DECODER_H_
