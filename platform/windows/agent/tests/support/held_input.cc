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

void HeldInput::apply(const os::KeyboardRecord& record) {
  if (record.flags & KEY_UP_FLAG) {
    keys.erase(record.virtual_key);
  } else {
    keys.insert(record.virtual_key);
  }
}

void HeldInput::apply(const os::MouseRecord& record) {
  for (const auto& [down, up] : PLAIN_BUTTONS) {
    if (record.flags & down) buttons.insert(down);
    if (record.flags & up) buttons.erase(down);
  }
  const std::uint32_t x_button = X_DOWN_FLAG | (record.mouse_data << X_BUTTON_SHIFT);
  if (record.flags & X_DOWN_FLAG) buttons.insert(x_button);
  if (record.flags & X_UP_FLAG) buttons.erase(x_button);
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
