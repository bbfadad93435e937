/*
 * Checks validate_input_envelope one table row at a time. Each row wraps one input event in an
 * envelope and validates it against SESSION, using the row's grant epoch and permission bits. Only
 * whether the result is ok is compared with the expected verdict, not which rejection was given.
 * The rows cover the session binding, the sequence and the epoch, the permission each kind of
 * event needs, and the bounds on coordinates, display ids, buttons, scroll amounts, key usages and
 * reason codes.
 */
#include "input/input_envelope_validation.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace tandomar::input {
namespace {

using native_protocol::Uuid;

// SESSION and OTHER_SESSION differ only in their last byte, so refusing OTHER_SESSION shows that
// the comparison reaches the end of the id.
const Uuid SESSION = {0x6f, 0x1c, 0x2a, 0x3b, 0x4d, 0x5e, 0x4f, 0x60,
                      0x8a, 0x7b, 0x9c, 0x0d, 0x1e, 0x2f, 0x3a, 0x4b};
const Uuid OTHER_SESSION = {0x6f, 0x1c, 0x2a, 0x3b, 0x4d, 0x5e, 0x4f, 0x60,
                            0x8a, 0x7b, 0x9c, 0x0d, 0x1e, 0x2f, 0x3a, 0x4c};
// Bits by permission name: VIEW_SCREEN 0, SEND_POINTER 2, SEND_KEYBOARD 3.
constexpr std::uint32_t VIEW = 1u << 0, POINTER = 1u << 2, KEYBOARD = 1u << 3;
// ALL_INPUT is 1 | 4 | 8 = 13. Bit 1 is left clear, so no row grants it.
constexpr std::uint32_t ALL_INPUT = VIEW | POINTER | KEYBOARD;
// Non-finite coordinates must be refused, just as out-of-range finite ones are.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

// By default the sequence is 7, which is non-zero, and the epoch is CONTROL_PERMISSION_EPOCH. The
// accepted rows pass a grant epoch of 1 and expect acceptance, so this default must match a grant
// epoch of 1.
InputEnvelope envelope(InputEvent event, std::uint64_t sequence = 7, const Uuid& binding = SESSION,
                       std::uint64_t epoch = CONTROL_PERMISSION_EPOCH) {
  // Aggregate order is binding, sequence, epoch, event.
  return {binding, sequence, epoch, std::move(event)};
}

// Builds an absolute move. Relative moves are refused outright.
PointerMove move(float x, float y, std::string display = "\\\\.\\DISPLAY1") {
  return {std::move(display), PointerMode::Absolute, x, y};
}

// Each row gives a label for the trace, the envelope, the granted permission bits, the grant epoch
// and the expected verdict.
TEST(InputEnvelopeValidationTest, Rows) {
  const struct {
    const char* label;
    InputEnvelope envelope;
    std::uint32_t granted;
    std::uint64_t grant_epoch;
    bool accepted;
  } cases[] = {
      {"a move", envelope(move(0.5f, 0.5f)), ALL_INPUT, 1, true},
      {"bound to another session", envelope(move(0.5f, 0.5f), 7, OTHER_SESSION), ALL_INPUT, 1,
       false},
      {"sequence 0", envelope(move(0.5f, 0.5f), 0), ALL_INPUT, 1, false},
      {"an envelope of another epoch", envelope(move(0.5f, 0.5f), 7, SESSION, 2), ALL_INPUT, 1,
       false},
      {"a grant of another epoch", envelope(move(0.5f, 0.5f)), ALL_INPUT, 2, false},
      // Pointer events need SEND_POINTER (value 4).
      {"a move with SEND_POINTER alone", envelope(move(0.5f, 0.5f)), POINTER, 1, true},
      {"a move without SEND_POINTER", envelope(move(0.5f, 0.5f)), VIEW | KEYBOARD, 1, false},
      {"a relative move", envelope(PointerMove{"", PointerMode::Relative, 0.5f, 0.5f}), ALL_INPUT,
       1, false},
      {"x 1 and y 0", envelope(move(1.0f, 0.0f)), ALL_INPUT, 1, true},
      {"x just above 1", envelope(move(1.0000001f, 0.5f)), ALL_INPUT, 1, false},
      {"y just below 0", envelope(move(0.5f, -0.0001f)), ALL_INPUT, 1, false},
      {"x NaN", envelope(move(NaN, 0.5f)), ALL_INPUT, 1, false},
      {"y infinite", envelope(move(0.5f, INF)), ALL_INPUT, 1, false},
      {"a display id of 128 bytes", envelope(move(0.5f, 0.5f, std::string(128, 'd'))), ALL_INPUT, 1,
       true},
      {"a display id of 129 bytes", envelope(move(0.5f, 0.5f, std::string(129, 'd'))), ALL_INPUT, 1,
       false},
      {"button 1", envelope(PointerButton{1, true}), POINTER, 1, true},
      {"button 32", envelope(PointerButton{32, false}), POINTER, 1, true},
      {"button 0", envelope(PointerButton{0, true}), POINTER, 1, false},
      {"button 33", envelope(PointerButton{33, true}), POINTER, 1, false},
      {"a button without SEND_POINTER", envelope(PointerButton{1, true}), KEYBOARD, 1, false},
      {"scroll 12000 and -12000", envelope(Scroll{12000, -12000}), POINTER, 1, true},
      {"vertical 12001", envelope(Scroll{12001, 0}), POINTER, 1, false},
      {"horizontal -12001", envelope(Scroll{0, -12001}), POINTER, 1, false},
      {"vertical at the 32-bit minimum",
       envelope(Scroll{std::numeric_limits<std::int32_t>::min(), 0}), POINTER, 1, false},
      {"a scroll without SEND_POINTER", envelope(Scroll{1, 0}), KEYBOARD, 1, false},
      // Keys need SEND_KEYBOARD (value 8).
      {"a key with SEND_KEYBOARD alone", envelope(Key{0x04, 0xFF, true}), KEYBOARD, 1, true},
      {"a key without SEND_KEYBOARD", envelope(Key{0x04, 0x00, true}), VIEW | POINTER, 1, false},
      {"usage 0", envelope(Key{0x00, 0x00, true}), KEYBOARD, 1, false},
      // Pause and stop need no permission, only a printable reason code.
      {"pause", envelope(PauseInput{"peer_requested", true}), 0, 1, true},
      {"stop", envelope(Stop{"peer_stop"}), 0, 1, true},
      {"an empty reason", envelope(Stop{""}), 0, 1, true},
      {"a reason of 64 bytes", envelope(PauseInput{std::string(64, '~'), false}), 0, 1, true},
      {"a reason of 65 bytes", envelope(PauseInput{std::string(65, '!'), false}), 0, 1, false},
      {"a reason with a space", envelope(Stop{"peer stop"}), 0, 1, false},
      {"a reason with DEL", envelope(Stop{"peer\x7f"}), 0, 1, false},
      {"a reason beyond ASCII", envelope(Stop{"peer\xc3\xa9"}), 0, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Every row validates against SESSION, so a row is refused for its binding only when it builds
    // its envelope with OTHER_SESSION.
    const Result<void, EnvelopeRejected> result =
        validate_input_envelope(c.envelope, SESSION, c.grant_epoch, c.granted);
    EXPECT_EQ(result.ok(), c.accepted);
  }
}

}  // namespace
}  // namespace tandomar::input
