#ifndef TANDOMAR_INPUT_INPUT_ENVELOPE_VALIDATION_H_
#define TANDOMAR_INPUT_INPUT_ENVELOPE_VALIDATION_H_

#include <cstddef>
#include <cstdint>

#include "common/result.h"
#include "input/input_envelope.h"
#include "native_protocol/text_encodings.h"

// The last check of an input event before it may reach the input adapter:
// it belongs to the grant, is of the grant's epoch, is allowed by the
// granted permissions and holds only values the adapter can be given.
namespace tandomar::input {

inline constexpr std::size_t MAX_INPUT_DISPLAY_ID_BYTES = 128;
inline constexpr std::size_t MAX_INPUT_REASON_BYTES = 64;
inline constexpr std::uint8_t MAX_INPUT_BUTTON_NUMBER = 32;

struct EnvelopeRejected {
  bool operator==(const EnvelopeRejected&) const = default;
};

// Accepts when the binding equals the grant's session id, the sequence is
// not 0 and the epoch equals the grant's, and the event is allowed:
// - PointerMove (needs SEND_POINTER): absolute, x and y fractions 0..1,
//   display id at most 128 bytes;
// - PointerButton (SEND_POINTER): number 1..32;
// - Scroll (SEND_POINTER): each delta within -12000..12000;
// - Key (SEND_KEYBOARD): usage not 0;
// - PauseInput, Stop: reason empty, or at most 64 bytes of 0x21..0x7E.
// `granted_permissions` has one bit per permission name, SEND_POINTER at
// bit 2 and SEND_KEYBOARD at bit 3.
Result<void, EnvelopeRejected> validate_input_envelope(
    const InputEnvelope& envelope, const native_protocol::Uuid& grant_session_id,
    std::uint64_t permission_epoch, std::uint32_t granted_permissions);

}  // namespace tandomar::input

#endif  // TANDOMAR_INPUT_INPUT_ENVELOPE_VALIDATION_H_
