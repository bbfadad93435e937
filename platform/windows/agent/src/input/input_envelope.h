#ifndef TANDOMAR_INPUT_INPUT_ENVELOPE_H_
#define TANDOMAR_INPUT_INPUT_ENVELOPE_H_

#include <cstdint>

#include "input/input_event.h"
#include "native_protocol/text_encodings.h"

namespace tandomar::input {

// The permission epoch every envelope of this host carries.
inline constexpr std::uint64_t CONTROL_PERMISSION_EPOCH = 1;

// One input event bound to the session it was made for, with its place in
// the session's sequence of events.
struct InputEnvelope {
  native_protocol::Uuid session_binding{};  // the session's 16-byte id
  std::uint64_t event_sequence = 0;
  std::uint64_t permission_epoch = CONTROL_PERMISSION_EPOCH;
  InputEvent event;
  bool operator==(const InputEnvelope&) const = default;
};

}  // namespace tandomar::input

#endif  // TANDOMAR_INPUT_INPUT_ENVELOPE_H_
