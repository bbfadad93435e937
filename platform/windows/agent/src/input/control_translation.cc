/*
 * Checks one control message and turns it into numbered input envelopes for a session.
 * translate_control_message reads the version and sequence that every message kind carries,
 * rejects stale or replayed sequences, then hands the message to the translate overload for its
 * kind. Each overload checks its own values and returns the events plus the pointer-button mask to
 * remember. The envelopes take consecutive event sequences, and the ControlState is written only
 * after every check has passed, so a rejected message leaves it exactly as it was.
 */
#include "input/control_translation.h"

#include <limits>
#include <string>
#include <utility>
#include <variant>

#include "input/key_mapping.h"

namespace tandomar::input {
namespace {

using native_protocol::KeyTransitionControl;
using native_protocol::PauseInputControl;
using native_protocol::PointerControl;
using native_protocol::ReleaseAllControl;
using native_protocol::ScrollControl;
using native_protocol::StopControl;

// Matches the five bits, 0..4, that MAX_POINTER_BUTTONS (31) allows, so every bit that can pass
// the range check is looked at.
constexpr int POINTER_BUTTON_COUNT = 5;

// What one message becomes, and the pointer buttons it leaves held.
struct Translation {
  std::vector<InputEvent> events;
  std::uint8_t pointer_buttons = 0;
};

// The move always comes first, then the button changes, so the pointer is in place before any
// press or release.
std::optional<Translation> translate(const PointerControl& pointer, std::uint8_t last_buttons,
                                     std::string_view display_id) {
  if (!is_pointer_fraction(pointer.x) || !is_pointer_fraction(pointer.y)) return std::nullopt;
  if (pointer.buttons > MAX_POINTER_BUTTONS) return std::nullopt;
  Translation translation{
      {PointerMove{std::string(display_id), PointerMode::Absolute, pointer.x, pointer.y}},
      pointer.buttons};
  // The XOR keeps only the bits that differ from last time. For example, last 0b00001 and now
  // 0b00110 give 0b00111: button 1 up, then buttons 2 and 3 down.
  const unsigned changed = static_cast<unsigned>(pointer.buttons ^ last_buttons);
  for (int bit = 0; bit < POINTER_BUTTON_COUNT; ++bit) {
    if ((changed & (1u << bit)) == 0) continue;
    translation.events.push_back(
        PointerButton{static_cast<std::uint8_t>(bit + 1), (pointer.buttons & (1u << bit)) != 0});
  }
  return translation;
}

std::optional<Translation> translate(const ScrollControl& scroll, std::uint8_t last_buttons,
                                     std::string_view) {
  if (!is_scroll_delta(scroll.vertical) || !is_scroll_delta(scroll.horizontal)) {
    return std::nullopt;
  }
  // Scroll, key, pause and stop carry the last mask through unchanged, so only pointer and
  // release-all messages alter the held buttons.
  return Translation{{Scroll{scroll.vertical, scroll.horizontal}}, last_buttons};
}

std::optional<Translation> translate(const KeyTransitionControl& key, std::uint8_t last_buttons,
                                     std::string_view) {
  const std::optional<std::uint8_t> usage = usage_for_code(key.code);
  const std::optional<std::uint8_t> modifiers = modifier_byte(key.modifiers, key.code, key.down);
  // Both lookups must succeed, since either one can reject the key code or its modifiers.
  if (!usage || !modifiers) return std::nullopt;
  return Translation{{Key{*usage, *modifiers, key.down}}, last_buttons};
}

std::optional<Translation> translate(const PauseInputControl& pause, std::uint8_t last_buttons,
                                     std::string_view) {
  return Translation{{PauseInput{"peer_requested", pause.paused}}, last_buttons};
}

// No events, and the mask drops to 0, so the next pointer message reports every held button as
// newly pressed.
std::optional<Translation> translate(const ReleaseAllControl&, std::uint8_t, std::string_view) {
  return Translation{{}, 0};
}

std::optional<Translation> translate(const StopControl&, std::uint8_t last_buttons,
                                     std::string_view) {
  return Translation{{Stop{"peer_stop"}}, last_buttons};
}

}  // namespace

Result<std::vector<InputEnvelope>, ControlRejected> translate_control_message(
    ControlState& state, const native_protocol::ControlMessage& message,
    const native_protocol::Uuid& session_id, std::string_view display_id) {
  // Every alternative has v and seq, so one generic lambda reads them without knowing which kind
  // arrived.
  const auto [version, sequence] = std::visit(
      [](const auto& control) {
        return std::pair{control.v, control.seq};
      },
      message);
  if (version != CONTROL_MESSAGE_VERSION) return fail(ControlRejected{});
  // An equal sequence is a replay.
  if (state.last_message_sequence && sequence <= *state.last_message_sequence) {
    return fail(ControlRejected{});
  }
  std::optional<Translation> translation = std::visit(
      [&](const auto& control) {
        return translate(control, state.last_pointer_buttons, display_id);
      },
      message);
  if (!translation) return fail(ControlRejected{});
  // No event sequence is ever used twice: a counter that would wrap
  // rejects the whole message.
  const std::uint64_t count = translation->events.size();
  // Guards against wrapping. With last_event_sequence at max-1, two events give 2 > 1 and are
  // rejected, while one event fits and ends at max.
  if (count > std::numeric_limits<std::uint64_t>::max() - state.last_event_sequence) {
    return fail(ControlRejected{});
  }
  std::vector<InputEnvelope> envelopes;
  envelopes.reserve(translation->events.size());
  // Numbering starts above the stored counter, so the first envelope gets last+1 and the counter
  // never reuses 0.
  std::uint64_t event_sequence = state.last_event_sequence;
  for (InputEvent& event : translation->events) {
    envelopes.push_back({session_id, ++event_sequence, CONTROL_PERMISSION_EPOCH, std::move(event)});
  }
  // State is committed only here, after every possible rejection.
  state.last_message_sequence = sequence;
  state.last_event_sequence = event_sequence;
  state.last_pointer_buttons = translation->pointer_buttons;
  return envelopes;
}

}  // namespace tandomar::input
