#ifndef TANDOMAR_INPUT_CONTROL_TRANSLATION_H_
#define TANDOMAR_INPUT_CONTROL_TRANSLATION_H_

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "input/input_envelope.h"
#include "native_protocol/messages.h"
#include "native_protocol/text_encodings.h"

// Turns one control message from the remote side into the input events it
// stands for, after checking its version, its sequence and its values.
namespace tandomar::input {

// The "v" every control message must carry.
inline constexpr std::uint32_t CONTROL_MESSAGE_VERSION = 1;

// The highest `buttons` mask of a pointer message: bits 0..4, buttons 1..5.
inline constexpr std::uint8_t MAX_POINTER_BUTTONS = 31;

// A session's control bookkeeping, empty when the session starts.
struct ControlState {
  std::optional<std::uint32_t> last_message_sequence;
  std::uint64_t last_event_sequence = 0;
  // Bits 0..4 as the remote side last set them. Whoever releases all input
  // sets this to 0, so that the next press is sent afresh.
  std::uint8_t last_pointer_buttons = 0;
  bool operator==(const ControlState&) const = default;
};

struct ControlRejected {
  bool operator==(const ControlRejected&) const = default;
};

// The envelopes, in order, for one control message:
// - pointer: one PointerMove, then one PointerButton per button whose bit
//   differs from the last pointer buttons, bit 0 first;
// - scroll: one Scroll; key-transition: one Key; pause-input: one
//   PauseInput ("peer_requested"); stop: one Stop ("peer_stop");
// - release-all: none (and the last pointer buttons become 0, since all
//   input is released next).
// Each envelope takes the next event sequence. Rejected, with `state` left
// as it was, for a version other than 1, a sequence not above the last
// one (any is fine first), a value out of range, a key code outside the
// table, and an event counter that would wrap to 0.
Result<std::vector<InputEnvelope>, ControlRejected> translate_control_message(
    ControlState& state, const native_protocol::ControlMessage& message,
    const native_protocol::Uuid& session_id, std::string_view display_id);

}  // namespace tandomar::input

#endif  // TANDOMAR_INPUT_CONTROL_TRANSLATION_H_
