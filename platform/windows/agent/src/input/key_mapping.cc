#include "input/key_mapping.h"

#include <array>

namespace tandomar::input {
namespace {

struct NamedKey {
  std::string_view code;
  std::uint8_t usage;
  std::uint8_t virtual_key;  // 0 for the modifier usages
};

// clang-format off
constexpr NamedKey NAMED_KEYS[] = {
    {"KeyA", 0x04, 0x41}, {"KeyB", 0x05, 0x42}, {"KeyC", 0x06, 0x43}, {"KeyD", 0x07, 0x44},
    {"KeyE", 0x08, 0x45}, {"KeyF", 0x09, 0x46}, {"KeyG", 0x0A, 0x47}, {"KeyH", 0x0B, 0x48},
    {"KeyI", 0x0C, 0x49}, {"KeyJ", 0x0D, 0x4A}, {"KeyK", 0x0E, 0x4B}, {"KeyL", 0x0F, 0x4C},
    {"KeyM", 0x10, 0x4D}, {"KeyN", 0x11, 0x4E}, {"KeyO", 0x12, 0x4F}, {"KeyP", 0x13, 0x50},
    {"KeyQ", 0x14, 0x51}, {"KeyR", 0x15, 0x52}, {"KeyS", 0x16, 0x53}, {"KeyT", 0x17, 0x54},
    {"KeyU", 0x18, 0x55}, {"KeyV", 0x19, 0x56}, {"KeyW", 0x1A, 0x57}, {"KeyX", 0x1B, 0x58},
    {"KeyY", 0x1C, 0x59}, {"KeyZ", 0x1D, 0x5A},
    {"Digit1", 0x1E, 0x31}, {"Digit2", 0x1F, 0x32}, {"Digit3", 0x20, 0x33},
    {"Digit4", 0x21, 0x34}, {"Digit5", 0x22, 0x35}, {"Digit6", 0x23, 0x36},
    {"Digit7", 0x24, 0x37}, {"Digit8", 0x25, 0x38}, {"Digit9", 0x26, 0x39},
    {"Digit0", 0x27, 0x30},
    {"Enter", 0x28, 0x0D},      // VK_RETURN
    {"Escape", 0x29, 0x1B},     // VK_ESCAPE
    {"Backspace", 0x2A, 0x08},  // VK_BACK
    {"Tab", 0x2B, 0x09},        // VK_TAB
    {"Space", 0x2C, 0x20},      // VK_SPACE
    {"F1", 0x3A, 0x70}, {"F2", 0x3B, 0x71}, {"F3", 0x3C, 0x72}, {"F4", 0x3D, 0x73},
    {"F5", 0x3E, 0x74}, {"F6", 0x3F, 0x75}, {"F7", 0x40, 0x76}, {"F8", 0x41, 0x77},
    {"F9", 0x42, 0x78}, {"F10", 0x43, 0x79}, {"F11", 0x44, 0x7A}, {"F12", 0x45, 0x7B},
    {"Home", 0x4A, 0x24},        // VK_HOME
    {"PageUp", 0x4B, 0x21},      // VK_PRIOR
    {"Delete", 0x4C, 0x2E},      // VK_DELETE
    {"End", 0x4D, 0x23},         // VK_END
    {"PageDown", 0x4E, 0x22},    // VK_NEXT
    {"ArrowRight", 0x4F, 0x27},  // VK_RIGHT
    {"ArrowLeft", 0x50, 0x25},   // VK_LEFT
    {"ArrowDown", 0x51, 0x28},   // VK_DOWN
    {"ArrowUp", 0x52, 0x26},     // VK_UP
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
    0xA2,  // VK_LCONTROL
    0xA0,  // VK_LSHIFT
    0x12,  // VK_MENU
    0x5B,  // VK_LWIN
    0xA3,  // VK_RCONTROL
    0xA1,  // VK_RSHIFT
    0x12,  // VK_MENU: there is no right Alt key of its own here
    0x5B,  // VK_LWIN: nor a right Windows key
};

struct VirtualKeyRange {
  std::uint8_t first;
  std::uint8_t last;
};

constexpr VirtualKeyRange EXTENDED_KEYS[] = {
    {0x21, 0x28},  // Page Up, Page Down, End, Home, the arrows
    {0x2C, 0x2E},  // Print Screen, Insert, Delete
    {0x6F, 0x6F},  // numeric-keypad divide
    {0x90, 0x90},  // Num Lock
    {0xA3, 0xA3},  // right Ctrl
    {0xA5, 0xA5},  // right Alt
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
