// Fuzzes a session's stream of control events. The input is one control
// object per line, as the "control" member of a control command carries
// it; each is decoded, translated with the session's control state and its
// events checked as the session gate checks them.
//
// The stream runs twice: from a new session, and from one whose event
// counter is about to wrap.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "fuzzing/fuzz_check.h"
#include "input/control_translation.h"
#include "input/input_envelope_validation.h"
#include "native_protocol/message_decoder.h"

namespace {

using namespace tandomar;
using namespace tandomar::input;
using native_protocol::ControlMessage;
using native_protocol::PermissionName;

constexpr native_protocol::Uuid SESSION_ID{0x6f, 0x1c, 0x2a, 0x3b, 0x4d, 0x5e, 0x4f, 0x60,
                                           0x8a, 0x7b, 0x9c, 0x0d, 0x1e, 0x2f, 0x3a, 0x4b};
// The longest display id a ticket may carry.
const std::string DISPLAY_ID(128, 'd');

constexpr std::uint32_t bit(PermissionName permission) {
  return std::uint32_t{1} << static_cast<unsigned>(permission);
}
constexpr std::uint32_t VIEW = bit(PermissionName::ViewScreen);
constexpr std::uint32_t CONTROL =
    VIEW | bit(PermissionName::SendPointer) | bit(PermissionName::SendKeyboard);

std::optional<ControlMessage> decode_control(std::string_view line) {
  const std::string message =
      R"({"type":"command","v":1,"requestId":"r","agentChallenge":"a","command":)"
      R"({"type":"control","sessionId":"s","control":)" +
      std::string(line) + "}}";
  const auto decoded = native_protocol::decode_incoming_message(message);
  if (!decoded) return std::nullopt;
  const auto* command = std::get_if<native_protocol::CommandMessage>(&*decoded);
  if (command == nullptr) return std::nullopt;
  const auto* control = std::get_if<native_protocol::ControlCommand>(&command->command);
  if (control == nullptr) return std::nullopt;
  return control->control;
}

bool is_allowed(const InputEnvelope& envelope, std::uint32_t granted,
                const native_protocol::Uuid& session_id = SESSION_ID,
                std::uint64_t epoch = CONTROL_PERMISSION_EPOCH) {
  return validate_input_envelope(envelope, session_id, epoch, granted).ok();
}

// Pointer, wheel and keys need their permission; pause and stop need none.
bool needs_control_permission(const InputEnvelope& envelope) {
  return !std::holds_alternative<PauseInput>(envelope.event) &&
         !std::holds_alternative<Stop>(envelope.event);
}

void check_envelopes(const std::vector<InputEnvelope>& envelopes, std::uint64_t first_sequence) {
  native_protocol::Uuid other_session = SESSION_ID;
  other_session[15] ^= 1;
  std::uint64_t sequence = first_sequence;
  for (const InputEnvelope& envelope : envelopes) {
    FUZZ_CHECK(envelope.event_sequence == sequence++ && envelope.event_sequence != 0);
    FUZZ_CHECK(is_allowed(envelope, CONTROL));
    FUZZ_CHECK(is_allowed(envelope, VIEW) != needs_control_permission(envelope));
    FUZZ_CHECK(!is_allowed(envelope, CONTROL, other_session));
    FUZZ_CHECK(!is_allowed(envelope, CONTROL, SESSION_ID, CONTROL_PERMISSION_EPOCH + 1));
  }
}

// A pointer message moves first, then presses or lets go of each button
// whose bit changed, and leaves its buttons as the ones held.
void check_pointer(const native_protocol::PointerControl& pointer, std::uint8_t buttons_before,
                   const std::vector<InputEnvelope>& envelopes, const ControlState& state) {
  FUZZ_CHECK(!envelopes.empty());
  const auto* move = std::get_if<PointerMove>(&envelopes.front().event);
  FUZZ_CHECK(move != nullptr && move->display_id == DISPLAY_ID);
  FUZZ_CHECK(std::bit_cast<std::uint32_t>(move->x) == std::bit_cast<std::uint32_t>(pointer.x));
  FUZZ_CHECK(std::bit_cast<std::uint32_t>(move->y) == std::bit_cast<std::uint32_t>(pointer.y));
  const auto changed = static_cast<unsigned>(pointer.buttons ^ buttons_before);
  FUZZ_CHECK(envelopes.size() == 1 + static_cast<std::size_t>(std::popcount(changed)));
  FUZZ_CHECK(state.last_pointer_buttons == pointer.buttons);
}

// The lines that decode as control events, in order.
std::vector<ControlMessage> decode_stream(std::string_view input) {
  std::vector<ControlMessage> controls;
  while (!input.empty()) {
    const std::size_t end = input.find('\n');
    if (std::optional<ControlMessage> control = decode_control(input.substr(0, end))) {
      controls.push_back(std::move(*control));
    }
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
  }
  return controls;
}

void run_stream(const std::vector<ControlMessage>& controls, ControlState state) {
  for (const ControlMessage& control : controls) {
    const ControlState before = state;
    const auto envelopes = translate_control_message(state, control, SESSION_ID, DISPLAY_ID);
    if (!envelopes) {
      FUZZ_CHECK(state == before);
      continue;
    }
    const auto [version, sequence] = std::visit(
        [](const auto& c) {
          return std::pair{c.v, c.seq};
        },
        control);
    FUZZ_CHECK(version == CONTROL_MESSAGE_VERSION);
    FUZZ_CHECK(!before.last_message_sequence || sequence > *before.last_message_sequence);
    FUZZ_CHECK(state.last_message_sequence == sequence);
    FUZZ_CHECK(state.last_event_sequence == before.last_event_sequence + envelopes->size());
    check_envelopes(*envelopes, before.last_event_sequence + 1);
    if (const auto* pointer = std::get_if<native_protocol::PointerControl>(&control)) {
      check_pointer(*pointer, before.last_pointer_buttons, *envelopes, state);
    }
    if (std::holds_alternative<native_protocol::ReleaseAllControl>(control)) {
      FUZZ_CHECK(envelopes->empty() && state.last_pointer_buttons == 0);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<ControlMessage> controls =
      decode_stream(std::string_view(reinterpret_cast<const char*>(data), size));
  run_stream(controls, ControlState{});
  ControlState nearly_spent;
  nearly_spent.last_event_sequence = std::numeric_limits<std::uint64_t>::max() - 2;
  run_stream(controls, nearly_spent);
  return 0;
}
