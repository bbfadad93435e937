/*
 * Tracks which keys and pointer buttons the desktop would hold down, by turning each injected
 * keyboard or mouse record into press and release transitions and applying them to two sets. A
 * button is named by its DOWN flag. X buttons also carry their button number shifted above bit 16,
 * so both X buttons fit one set beside the plain ones.
 */
#include "support/held_input.h"

#include <array>
#include <sstream>
#include <utility>

#include "os/win32_input_constants.h"

namespace tandomar::testing {

namespace {

// X buttons are told apart by their mouse data; they are kept under the
// XDOWN flag shifted by the button's number so that both fit one set.
constexpr std::uint32_t X_BUTTON_SHIFT = 16;

// Down and up flags in pairs. Index 0 to 2 is button 1 to 3 in button_id.
constexpr std::array<std::pair<std::uint32_t, std::uint32_t>, 3> PLAIN_BUTTONS = {{
    {os::MOUSE_FLAG_LEFT_DOWN, os::MOUSE_FLAG_LEFT_UP},
    {os::MOUSE_FLAG_RIGHT_DOWN, os::MOUSE_FLAG_RIGHT_UP},
    {os::MOUSE_FLAG_MIDDLE_DOWN, os::MOUSE_FLAG_MIDDLE_UP},
}};

}  // namespace

std::vector<HeldInput::Transition> HeldInput::transitions(const os::KeyboardRecord& record) {
  // A key is pressed unless the UP flag is set.
  return {{true, record.virtual_key, (record.flags & os::KEY_FLAG_UP) == 0}};
}

std::vector<HeldInput::Transition> HeldInput::transitions(const os::MouseRecord& record) {
  std::vector<Transition> done;
  // A release is named by its DOWN flag, so it removes the same entry its press added. Transitions
  // come in the order left, right, middle, then X. A record with both the down and up flags of a
  // button yields a press then a release, leaving it not held.
  for (const auto& [down, up] : PLAIN_BUTTONS) {
    if (record.flags & down) done.push_back({false, down, true});
    if (record.flags & up) done.push_back({false, down, false});
  }
  // For example, mouse_data 2 gives XDOWN | 0x20000. The value is computed even when the record
  // carries no X flag, and is unused then.
  const std::uint32_t x_button = os::MOUSE_FLAG_X_DOWN | (record.mouse_data << X_BUTTON_SHIFT);
  if (record.flags & os::MOUSE_FLAG_X_DOWN) done.push_back({false, x_button, true});
  if (record.flags & os::MOUSE_FLAG_X_UP) done.push_back({false, x_button, false});
  return done;
}

std::uint32_t HeldInput::button_id(int number) {
  // Numbers 1 to 3 take the plain flags. Number 4 gives mouse data 1 and number 5 gives mouse data
  // 2 under the XDOWN flag.
  if (number <= static_cast<int>(PLAIN_BUTTONS.size())) return PLAIN_BUTTONS[number - 1].first;
  // Back and forward are XBUTTON1 and XBUTTON2.
  return os::MOUSE_FLAG_X_DOWN | (static_cast<std::uint32_t>(number - 3) << X_BUTTON_SHIFT);
}

void HeldInput::apply(const os::KeyboardRecord& record) {
  for (const Transition& transition : transitions(record)) apply(transition);
}

void HeldInput::apply(const os::MouseRecord& record) {
  for (const Transition& transition : transitions(record)) apply(transition);
}

void HeldInput::apply(const Transition& transition) {
  if (transition.is_key) {
    // Key ids are narrowed to 16 bits. Releasing something not held changes nothing.
    const auto key = static_cast<std::uint16_t>(transition.id);
    if (transition.down) {
      keys.insert(key);
    } else {
      keys.erase(key);
    }
  } else if (transition.down) {
    buttons.insert(transition.id);
  } else {
    buttons.erase(transition.id);
  }
}

std::string HeldInput::describe() const {
  if (empty()) return "none";
  std::ostringstream out;
  // Both ids are in hex, keys before buttons, each set in ascending order.
  out << std::hex;
  const char* separator = "";
  for (const std::uint16_t key : keys) {
    out << separator << "key 0x" << key;
    separator = ", ";
  }
  for (const std::uint32_t button : buttons) {
    out << separator << "button 0x" << button;
    separator = ", ";
  }
  return out.str();
}

}  // namespace tandomar::testing
