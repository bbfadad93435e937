#ifndef TANDOMAR_TESTS_SUPPORT_HELD_INPUT_H_
#define TANDOMAR_TESTS_SUPPORT_HELD_INPUT_H_

#include <cstdint>
#include <set>
#include <string>

#include "os/input_injection.h"

// What the operating system holds down after the records it accepted: the
// desktop's side of every key and button the host pressed.
namespace tandomar::testing {

struct HeldInput {
  std::set<std::uint16_t> keys;     // virtual keys
  std::set<std::uint32_t> buttons;  // the MOUSEEVENTF_*DOWN flag, XBUTTON1/2 told apart

  // Applies one record Windows accepted.
  void apply(const os::KeyboardRecord& record);
  void apply(const os::MouseRecord& record);

  bool empty() const { return keys.empty() && buttons.empty(); }
  bool operator==(const HeldInput&) const = default;
  // "none", or "key 0x41, button 0x2" for a test's message.
  std::string describe() const;
};

}  // namespace tandomar::testing

#endif  // TANDOMAR_TESTS_SUPPORT_HELD_INPUT_H_
