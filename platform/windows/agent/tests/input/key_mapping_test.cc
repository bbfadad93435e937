/*
 * Checks the key tables. usage_for_code turns a key name into a one-byte usage, and key_for_usage
 * turns a usage into a KeyLookup: a virtual key, a modifier usage, or no key. modifier_byte builds
 * the modifier byte for a key transition, modifier_bit_virtual_key gives the virtual key for each
 * modifier bit, and is_extended_key says which virtual keys take the extended flag. Most tests pin
 * exact values at the edges of each range.
 */
#include <gtest/gtest.h>

#include <string>

#include "input/key_mapping.h"
#include "os/win32_input_constants.h"

namespace tandomar::input {
namespace {

// The name, its usage and the virtual key sent for it must agree.
void expect_key(const std::string& code, std::uint8_t usage, std::uint8_t virtual_key) {
  SCOPED_TRACE(code);
  EXPECT_EQ(usage_for_code(code), usage);
  // KeyLookup is compared as a whole, so both the kind and the virtual key must match.
  EXPECT_EQ(key_for_usage(usage), (KeyLookup{KeyKind::VirtualKey, virtual_key}));
}

// KeyA..KeyZ take usages 0x04..0x1D, and each virtual key is the uppercase ASCII letter. For
// example, KeyC is 0x04 + 2 = 0x06 with virtual key 'C'.
TEST(KeyMappingTest, LettersAndDigitsRunInOrder) {
  for (int i = 0; i < 26; ++i) {
    const char letter = static_cast<char>('A' + i);
    expect_key(std::string("Key") + letter, static_cast<std::uint8_t>(0x04 + i),
               static_cast<std::uint8_t>(letter));
  }
  // Digit1..Digit9 take usages 0x1E..0x26; for example, Digit5 is 0x1D + 5 = 0x22 with virtual key
  // '5'. Digit0 comes last in the usage order, at 0x27, but its virtual key is '0'.
  for (int digit = 1; digit <= 9; ++digit) {
    expect_key("Digit" + std::to_string(digit), static_cast<std::uint8_t>(0x1D + digit),
               static_cast<std::uint8_t>('0' + digit));
  }
  expect_key("Digit0", 0x27, '0');
  // F1..F12 take usages 0x3A..0x45 and consecutive virtual keys from KEY_F1. For example, F12 is
  // 0x45 with KEY_F1 + 11.
  for (int n = 1; n <= 12; ++n) {
    expect_key("F" + std::to_string(n), static_cast<std::uint8_t>(0x39 + n),
               static_cast<std::uint8_t>(os::KEY_F1 + n - 1));
  }
}

TEST(KeyMappingTest, NamedKeys) {
  const struct {
    const char* code;
    std::uint8_t usage;
    std::uint8_t virtual_key;
  } cases[] = {
      {"Enter", 0x28, os::KEY_ENTER},
      {"Escape", 0x29, os::KEY_ESCAPE},
      {"Backspace", 0x2A, os::KEY_BACKSPACE},
      {"Tab", 0x2B, os::KEY_TAB},
      {"Space", 0x2C, os::KEY_SPACE},
      {"Home", 0x4A, os::KEY_HOME},
      {"PageUp", 0x4B, os::KEY_PAGE_UP},
      {"Delete", 0x4C, os::KEY_DELETE},
      {"End", 0x4D, os::KEY_END},
      {"PageDown", 0x4E, os::KEY_PAGE_DOWN},
      {"ArrowRight", 0x4F, os::KEY_RIGHT},
      {"ArrowLeft", 0x50, os::KEY_LEFT},
      {"ArrowDown", 0x51, os::KEY_DOWN},
      {"ArrowUp", 0x52, os::KEY_UP},
  };
  for (const auto& c : cases) expect_key(c.code, c.usage, c.virtual_key);
}

// The eight modifier names take usages 0xE0..0xE7 in the order Control, Shift, Alt, Meta, left
// side first. They look up as ModifierUsage, not as a virtual key.
TEST(KeyMappingTest, ModifierNamesAreModifierUsagesWithoutAKeyOfTheirOwn) {
  const char* names[] = {"ControlLeft",  "ShiftLeft",  "AltLeft",  "MetaLeft",
                         "ControlRight", "ShiftRight", "AltRight", "MetaRight"};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(names[i]);
    const std::uint8_t usage = static_cast<std::uint8_t>(0xE0 + i);
    EXPECT_EQ(usage_for_code(names[i]), usage);
    EXPECT_EQ(key_for_usage(usage).kind, KeyKind::ModifierUsage);
  }
}

TEST(KeyMappingTest, NamesOutsideTheTableAreRefused) {
  // Names must match exactly, including case, with no surrounding whitespace and no trailing NUL.
  // Names outside the table, such as Numpad1 or Insert, are refused. The five-byte string keeps
  // its embedded NUL, so a lookup that stopped at the NUL would wrongly match KeyA.
  const std::string refused[] = {
      "Keya",    "KEYA",      "keya",     "KeyAA",
      "Key",     "Key1",      "Digit",    "Digit10",
      "Digit-",  "F0",        "F13",      "f1",
      "",        " KeyA",     "KeyA ",    std::string("KeyA\0", 5),
      "Numpad1", "Insert",    "CapsLock", "Minus",
      "Enter\r", "shiftleft", "Shift",    "OSLeft",
  };
  for (const std::string& code : refused) {
    SCOPED_TRACE("\"" + code + "\"");
    EXPECT_EQ(usage_for_code(code), std::nullopt);
  }
}

TEST(KeyMappingTest, UsagesWithoutAKey) {
  // These usages sit just outside the filled ranges: 0x03 before KeyA, 0x2D after Space, 0x39
  // before F1, 0x46 after F12, 0x49 before Home, 0x53 after ArrowUp, 0xDF and 0xE8 around the
  // modifiers, and the two extremes 0x00 and 0xFF.
  const std::uint8_t usages[] = {0x00, 0x03, 0x2D, 0x39, 0x46, 0x49, 0x53, 0x68, 0xDF, 0xE8, 0xFF};
  for (const std::uint8_t usage : usages) {
    EXPECT_EQ(key_for_usage(usage).kind, KeyKind::NoKey) << "usage " << int(usage);
  }
}

// The message's modifier bits are 1 Alt, 2 Ctrl, 4 Meta and 8 Shift, and any value of 16 or more
// is refused. The byte's left-hand bits are 0x01 Ctrl, 0x02 Shift, 0x04 Alt and 0x08 Meta, and the
// right-hand bits are 0x10 to 0x80. For example, 15 with AltRight down gives Ctrl, Shift and Meta
// on the left (0x0B) plus right Alt (0x40), which is 0x4B.
TEST(KeyMappingTest, ModifierByte) {
  const struct {
    std::uint8_t modifiers;
    const char* code;
    bool down;
    std::optional<std::uint8_t> byte;
  } cases[] = {
      {0, "KeyA", true, 0x00},
      {1, "KeyA", true, 0x04},  // Alt
      {2, "KeyA", true, 0x01},  // Ctrl
      {4, "KeyA", true, 0x08},  // Meta
      {8, "KeyA", true, 0x02},  // Shift
      {15, "KeyA", false, 0x0F},
      {16, "KeyA", true, std::nullopt},
      {255, "KeyA", false, std::nullopt},
      {16, "ShiftRight", true, std::nullopt},
      // A right-hand key going down moves its own modifier to the right bit,
      // whether or not the message carried it.
      {8, "ShiftRight", true, 0x20},
      {0, "ShiftRight", true, 0x20},
      {2, "ControlRight", true, 0x10},
      {15, "AltRight", true, 0x4B},
      {4, "MetaRight", true, 0x80},
      {15, "MetaRight", true, 0x87},
      // Going up, and for left-hand keys, the byte is the message's alone.
      {0, "ShiftRight", false, 0x00},
      {8, "ShiftRight", false, 0x02},
      {0, "ShiftLeft", true, 0x00},
      {8, "ShiftLeft", true, 0x02},
      {0, "shiftright", true, 0x00},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " modifiers " + std::to_string(c.modifiers) +
                 (c.down ? " down" : " up"));
    // Names are matched case-sensitively here too, so "shiftright" gets no right-hand move.
    EXPECT_EQ(modifier_byte(c.modifiers, c.code, c.down), c.byte);
  }
}

// Bits run Ctrl, Shift, Alt, Meta, left side first. Both Alt bits map to the generic KEY_ALT and
// both Meta bits to KEY_LEFT_WINDOWS, while right Ctrl and right Shift keep keys of their own.
TEST(KeyMappingTest, ModifierBitsShareOneKeyPerAltAndWindowsPair) {
  const std::uint8_t expected[8] = {
      os::KEY_LEFT_CONTROL,  os::KEY_LEFT_SHIFT,  os::KEY_ALT, os::KEY_LEFT_WINDOWS,
      os::KEY_RIGHT_CONTROL, os::KEY_RIGHT_SHIFT, os::KEY_ALT, os::KEY_LEFT_WINDOWS};
  // expected has 8 entries, so this loop stays in bounds only while MODIFIER_BIT_COUNT is at most
  // 8.
  for (int bit = 0; bit < MODIFIER_BIT_COUNT; ++bit) {
    EXPECT_EQ(modifier_bit_virtual_key(bit), expected[bit]) << "bit " << bit;
  }
}

// Each extended key is checked next to its ±1 neighbours to pin where each range starts and ends.
// Right Ctrl and right Alt are extended, but right Shift, the left-hand modifiers and the generic
// KEY_ALT are not.
TEST(KeyMappingTest, ExtendedKeysAndTheirNeighbours) {
  const struct {
    std::uint8_t virtual_key;
    bool extended;
  } cases[] = {
      {os::KEY_SPACE, false},         {os::KEY_PAGE_UP, true},
      {os::KEY_HOME, true},           {os::KEY_DOWN, true},
      {os::KEY_DOWN + 1, false},      {os::KEY_PRINT_SCREEN - 1, false},
      {os::KEY_PRINT_SCREEN, true},   {os::KEY_DELETE, true},
      {os::KEY_DELETE + 1, false},    {os::KEY_NUMPAD_DIVIDE - 1, false},
      {os::KEY_NUMPAD_DIVIDE, true},  {os::KEY_F1, false},
      {os::KEY_NUM_LOCK - 1, false},  {os::KEY_NUM_LOCK, true},
      {os::KEY_NUM_LOCK + 1, false},  {os::KEY_RIGHT_SHIFT, false},
      {os::KEY_LEFT_CONTROL, false},  {os::KEY_RIGHT_CONTROL, true},
      {os::KEY_LEFT_ALT, false},      {os::KEY_RIGHT_ALT, true},
      {os::KEY_RIGHT_ALT + 1, false}, {os::KEY_ALT, false},
      {os::KEY_LEFT_WINDOWS, false},  {'A', false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_extended_key(c.virtual_key), c.extended) << "vk " << int(c.virtual_key);
  }
}

}  // namespace
}  // namespace tandomar::input
