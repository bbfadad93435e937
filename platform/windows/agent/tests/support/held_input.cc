#include "support/held_input.h"

#include <array>
#include <sstream>
#include <utility>

namespace tandomar::testing {

namespace {

constexpr std::uint32_t KEY_UP_FLAG = 0x0002;  // KEYEVENTF_KEYUP
constexpr std::uint32_t X_DOWN_FLAG = 0x0080;  // MOUSEEVENTF_XDOWN
constexpr std::uint32_t X_UP_FLAG = 0x0100;    // MOUSEEVENTF_XUP
// X buttons are told apart by their mouse data; they are kept under the
// XDOWN flag shifted by the button's number so that both fit one set.
constexpr std::uint32_t X_BUTTON_SHIFT = 16;

// MOUSEEVENTF_{LEFT,RIGHT,MIDDLE}{DOWN,UP}.
constexpr std::array<std::pair<std::uint32_t, std::uint32_t>, 3> PLAIN_BUTTONS = {{
    {0x0002, 0x0004},
    {0x0008, 0x0010},
    {0x0020, 0x0040},
}};

}  // namespace

std::vector<HeldInput::Transition> HeldInput::transitions(const os::KeyboardRecord& record) {
  return {{true, record.virtual_key, (record.flags & KEY_UP_FLAG) == 0}};
}

std::vector<HeldInput::Transition> HeldInput::transitions(const os::MouseRecord& record) {
  std::vector<Transition> done;
  for (const auto& [down, up] : PLAIN_BUTTONS) {
    if (record.flags & down) done.push_back({false, down, true});
    if (record.flags & up) done.push_back({false, down, false});
  }
  const std::uint32_t x_button = X_DOWN_FLAG | (record.mouse_data << X_BUTTON_SHIFT);
  if (record.flags & X_DOWN_FLAG) done.push_back({false, x_button, true});
  if (record.flags & X_UP_FLAG) done.push_back({false, x_button, false});
  return done;
}

std::uint32_t HeldInput::button_id(int number) {
  if (number <= static_cast<int>(PLAIN_BUTTONS.size())) return PLAIN_BUTTONS[number - 1].first;
  // Back and forward are XBUTTON1 and XBUTTON2.
  return X_DOWN_FLAG | (static_cast<std::uint32_t>(number - 3) << X_BUTTON_SHIFT);
}

void HeldInput::apply(const os::KeyboardRecord& record) {
  for (const Transition& transition : transitions(record)) apply(transition);
}

void HeldInput::apply(const os::MouseRecord& record) {
  for (const Transition& transition : transitions(record)) apply(transition);
}

void HeldInput::apply(const Transition& transition) {
  if (transition.is_key) {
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
