#include "input/key_mapping.h"

#include <array>

#include "os/win32_input_constants.h"

namespace tandomar::input {
namespace {

struct NamedKey {
  std::string_view code;
  std::uint8_t usage;
  std::uint8_t virtual_key;  // 0 for the modifier usages
};

// clang-format off
constexpr NamedKey NAMED_KEYS[] = {
    {"KeyA", 0x04, 'A'}, {"KeyB", 0x05, 'B'}, {"KeyC", 0x06, 'C'}, {"KeyD", 0x07, 'D'},
    {"KeyE", 0x08, 'E'}, {"KeyF", 0x09, 'F'}, {"KeyG", 0x0A, 'G'}, {"KeyH", 0x0B, 'H'},
    {"KeyI", 0x0C, 'I'}, {"KeyJ", 0x0D, 'J'}, {"KeyK", 0x0E, 'K'}, {"KeyL", 0x0F, 'L'},
    {"KeyM", 0x10, 'M'}, {"KeyN", 0x11, 'N'}, {"KeyO", 0x12, 'O'}, {"KeyP", 0x13, 'P'},
    {"KeyQ", 0x14, 'Q'}, {"KeyR", 0x15, 'R'}, {"KeyS", 0x16, 'S'}, {"KeyT", 0x17, 'T'},
    {"KeyU", 0x18, 'U'}, {"KeyV", 0x19, 'V'}, {"KeyW", 0x1A, 'W'}, {"KeyX", 0x1B, 'X'},
    {"KeyY", 0x1C, 'Y'}, {"KeyZ", 0x1D, 'Z'},
    {"Digit1", 0x1E, '1'}, {"Digit2", 0x1F, '2'}, {"Digit3", 0x20, '3'},
    {"Digit4", 0x21, '4'}, {"Digit5", 0x22, '5'}, {"Digit6", 0x23, '6'},
    {"Digit7", 0x24, '7'}, {"Digit8", 0x25, '8'}, {"Digit9", 0x26, '9'},
    {"Digit0", 0x27, '0'},
    {"Enter", 0x28, os::KEY_ENTER},
    {"Escape", 0x29, os::KEY_ESCAPE},
    {"Backspace", 0x2A, os::KEY_BACKSPACE},
    {"Tab", 0x2B, os::KEY_TAB},
    {"Space", 0x2C, os::KEY_SPACE},
    {"F1", 0x3A, os::KEY_F1}, {"F2", 0x3B, os::KEY_F2}, {"F3", 0x3C, os::KEY_F3},
    {"F4", 0x3D, os::KEY_F4}, {"F5", 0x3E, os::KEY_F5}, {"F6", 0x3F, os::KEY_F6},
    {"F7", 0x40, os::KEY_F7}, {"F8", 0x41, os::KEY_F8}, {"F9", 0x42, os::KEY_F9},
    {"F10", 0x43, os::KEY_F10}, {"F11", 0x44, os::KEY_F11}, {"F12", 0x45, os::KEY_F12},
    {"Home", 0x4A, os::KEY_HOME},
    {"PageUp", 0x4B, os::KEY_PAGE_UP},
    {"Delete", 0x4C, os::KEY_DELETE},
    {"End", 0x4D, os::KEY_END},
    {"PageDown", 0x4E, os::KEY_PAGE_DOWN},
    {"ArrowRight", 0x4F, os::KEY_RIGHT},
    {"ArrowLeft", 0x50, os::KEY_LEFT},
    {"ArrowDown", 0x51, os::KEY_DOWN},
    {"ArrowUp", 0x52, os::KEY_UP},
    {"ControlLeft", 0xE0, 0},    {"ShiftLeft", 0xE1, 0},
    {"AltLeft", 0xE2, 0},        {"MetaLeft", 0xE3, 0},
    {"ControlRight", 0xE4, 0},   {"ShiftRight", 0xE5, 0},
    {"AltRight", 0xE6, 0},       {"MetaRight", 0xE7, 0},
};
// clang-format on

constexpr std::uint8_t FIRST_MODIFIER_USAGE = 0xE0;
constexpr std::uint8_t LAST_MODIFIER_USAGE = 0xE7;

// A bit of the message's `modifiers` and the left-hand bit it becomes.
struct MessageModifier {
  std::uint8_t message_bit;
  std::uint8_t byte_bit;
};

constexpr MessageModifier MESSAGE_MODIFIERS[] = {
    {0x01, 0x04},  // Alt
    {0x02, 0x01},  // Ctrl
    {0x04, 0x08},  // Meta
    {0x08, 0x02},  // Shift
};

// A right-hand modifier key going down takes its modifier to the right bit.
struct RightHandKey {
  std::string_view code;
  std::uint8_t left_bit;
  std::uint8_t right_bit;
};

constexpr RightHandKey RIGHT_HAND_KEYS[] = {
    {"ControlRight", 0x01, 0x10},
    {"ShiftRight", 0x02, 0x20},
    {"AltRight", 0x04, 0x40},
    {"MetaRight", 0x08, 0x80},
};

constexpr std::array<std::uint8_t, MODIFIER_BIT_COUNT> MODIFIER_BIT_KEYS = {
    os::KEY_LEFT_CONTROL, os::KEY_LEFT_SHIFT,    os::KEY_ALT,
    os::KEY_LEFT_WINDOWS, os::KEY_RIGHT_CONTROL, os::KEY_RIGHT_SHIFT,
    os::KEY_ALT,           // there is no right Alt key of its own here
    os::KEY_LEFT_WINDOWS,  // nor a right Windows key
};

struct VirtualKeyRange {
  std::uint8_t first;
  std::uint8_t last;
};

constexpr VirtualKeyRange EXTENDED_KEYS[] = {
    {os::KEY_PAGE_UP, os::KEY_DOWN},  // Page Up, Page Down, End, Home, the arrows
    {os::KEY_PRINT_SCREEN, os::KEY_DELETE}, {os::KEY_NUMPAD_DIVIDE, os::KEY_NUMPAD_DIVIDE},
    {os::KEY_NUM_LOCK, os::KEY_NUM_LOCK},   {os::KEY_RIGHT_CONTROL, os::KEY_RIGHT_CONTROL},
    {os::KEY_RIGHT_ALT, os::KEY_RIGHT_ALT},
};

}  // namespace

std::optional<std::uint8_t> usage_for_code(std::string_view code) {
  for (const NamedKey& key : NAMED_KEYS) {
    if (key.code == code) return key.usage;
  }
  return std::nullopt;
}

std::optional<std::uint8_t> modifier_byte(std::uint8_t modifiers, std::string_view code,
                                          bool down) {
  if (modifiers > MAX_MESSAGE_MODIFIERS) return std::nullopt;
  std::uint8_t byte = 0;
  for (const MessageModifier& modifier : MESSAGE_MODIFIERS) {
    if ((modifiers & modifier.message_bit) != 0) byte |= modifier.byte_bit;
  }
  if (!down) return byte;
  for (const RightHandKey& key : RIGHT_HAND_KEYS) {
    if (key.code == code) {
      byte = static_cast<std::uint8_t>((byte & ~key.left_bit) | key.right_bit);
    }
  }
  return byte;
}

KeyLookup key_for_usage(std::uint8_t usage) {
  if (usage >= FIRST_MODIFIER_USAGE && usage <= LAST_MODIFIER_USAGE) {
    return {KeyKind::ModifierUsage, 0};
  }
  for (const NamedKey& key : NAMED_KEYS) {
    if (key.usage == usage) return {KeyKind::VirtualKey, key.virtual_key};
  }
  return {KeyKind::NoKey, 0};
}

std::uint8_t modifier_bit_virtual_key(int bit) {
  return MODIFIER_BIT_KEYS[static_cast<std::size_t>(bit)];
}

bool is_extended_key(std::uint8_t virtual_key) {
  for (const VirtualKeyRange& range : EXTENDED_KEYS) {
    if (virtual_key >= range.first && virtual_key <= range.last) return true;
  }
  return false;
}

}  // namespace tandomar::input
