#ifndef TANDOMAR_OS_EMERGENCY_SHORTCUT_H_
#define TANDOMAR_OS_EMERGENCY_SHORTCUT_H_

#include <array>
#include <cstddef>
#include <cstdint>

#include "os/win32_input_constants.h"

// Recognises the emergency shortcut Ctrl+Alt+Shift+F12 from the local
// user's own key presses, as a low-level keyboard hook reports them.
//
// The registered hot key alone is not enough: Windows matches it against
// the exact modifier set of the system's key state, which also holds the
// keys a remote session injected. While the remote side holds the Windows
// key down, the local user's Ctrl+Alt+Shift+F12 reads as
// Win+Ctrl+Alt+Shift+F12 and no hot key fires. This recogniser keeps its
// own key state from physical key events only, so nothing injected can add
// a modifier to it, take one away, or press the shortcut itself.
namespace tandomar::os {

class EmergencyShortcut {
 public:
  // One key event; true when it completes the shortcut: F12 goes down
  // while a physical Ctrl, Alt and Shift (either side) are down. Held F12
  // repeats its down events; only the first of a press counts. Injected
  // events are ignored entirely.
  bool on_key(std::uint16_t virtual_key, bool down, bool injected) {
    if (injected) return false;
    if (virtual_key == KEY_F12) {
      const bool fresh_press = down && !f12_down_;
      f12_down_ = down;
      return fresh_press && (held_ & CONTROL) != 0 && (held_ & ALT) != 0 && (held_ & SHIFT) != 0;
    }
    const std::uint16_t bit = modifier_bit(virtual_key);
    held_ = down ? (held_ | bit) : (held_ & ~bit);
    return false;
  }

 private:
  // One bit per physical key, in this order, so that letting go of one
  // side keeps the other side's hold. Hooks report modifiers with their
  // side, and the generic codes for keyboards that send those.
  static constexpr std::array<std::uint16_t, 9> MODIFIER_KEYS{
      KEY_SHIFT,         KEY_LEFT_SHIFT, KEY_RIGHT_SHIFT, KEY_CONTROL,  KEY_LEFT_CONTROL,
      KEY_RIGHT_CONTROL, KEY_ALT,        KEY_LEFT_ALT,    KEY_RIGHT_ALT};
  static constexpr std::uint16_t SHIFT = 0b000'000'111;
  static constexpr std::uint16_t CONTROL = 0b000'111'000;
  static constexpr std::uint16_t ALT = 0b111'000'000;

  static constexpr std::uint16_t modifier_bit(std::uint16_t virtual_key) {
    for (std::size_t index = 0; index < MODIFIER_KEYS.size(); ++index) {
      if (MODIFIER_KEYS[index] == virtual_key) return static_cast<std::uint16_t>(1U << index);
    }
    return 0;
  }

  std::uint16_t held_ = 0;
  bool f12_down_ = false;
};

}  // namespace tandomar::os

#endif  // TANDOMAR_OS_EMERGENCY_SHORTCUT_H_
