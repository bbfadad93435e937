#ifndef TANDOMAR_INPUT_KEY_MAPPING_H_
#define TANDOMAR_INPUT_KEY_MAPPING_H_

#include <cstdint>
#include <optional>
#include <string_view>

// The keys remote input may press: browser key names to HID keyboard
// usages, the HID modifier byte, and HID usages to Windows virtual keys.
namespace tandomar::input {

// HID modifier byte bits: 0 left Ctrl, 1 left Shift, 2 left Alt, 3 left GUI,
// 4 right Ctrl, 5 right Shift, 6 right Alt, 7 right GUI.
inline constexpr int MODIFIER_BIT_COUNT = 8;

// The highest `modifiers` mask a key-transition message may carry.
inline constexpr std::uint8_t MAX_MESSAGE_MODIFIERS = 15;

// The HID usage of a browser key name such as "KeyA" or "ArrowLeft",
// compared byte for byte; nullopt for any name outside the table.
std::optional<std::uint8_t> usage_for_code(std::string_view code);

// The modifier byte for a transition of `code`: the message's Alt (1),
// Ctrl (2), Meta (4) and Shift (8) as left-hand bits, except that a
// right-hand modifier key going down moves its own modifier to the
// right-hand bit. nullopt when `modifiers` is above 15.
std::optional<std::uint8_t> modifier_byte(std::uint8_t modifiers, std::string_view code, bool down);

// What a HID usage is on Windows: a key with its own virtual key, one of the
// eight modifier usages (pressed only through the modifier byte), or
// nothing this host can press.
enum class KeyKind : std::uint8_t { VirtualKey, ModifierUsage, NoKey };

struct KeyLookup {
  KeyKind kind = KeyKind::NoKey;
  std::uint8_t virtual_key = 0;  // only for KeyKind::VirtualKey
  bool operator==(const KeyLookup&) const = default;
};

KeyLookup key_for_usage(std::uint8_t usage);

// The virtual key pressed for a modifier byte bit (0..7). Both Alt bits
// give VK_MENU and both Windows bits VK_LWIN, so each pair is one key.
std::uint8_t modifier_bit_virtual_key(int bit);

// Whether a keyboard record for this virtual key carries
// KEYEVENTF_EXTENDEDKEY.
bool is_extended_key(std::uint8_t virtual_key);

}  // namespace tandomar::input

#endif  // TANDOMAR_INPUT_KEY_MAPPING_H_
