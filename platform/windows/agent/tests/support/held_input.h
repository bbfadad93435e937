#ifndef TANDOMAR_TESTS_SUPPORT_HELD_INPUT_H_
#define TANDOMAR_TESTS_SUPPORT_HELD_INPUT_H_

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "os/input_injection.h"

// What the operating system holds down after the records it accepted: the
// desktop's side of every key and button the host pressed.
namespace tandomar::testing {

struct HeldInput {
  // One key or button that a record presses or lets go, named as in `keys`
  // or `buttons`.
  struct Transition {
    bool is_key = false;
    std::uint32_t id = 0;
    bool down = false;
  };

  std::set<std::uint16_t> keys;     // virtual keys
  std::set<std::uint32_t> buttons;  // the MOUSEEVENTF_*DOWN flag, XBUTTON1/2 told apart

  // What a record does to keys and buttons, in the order it does it.
  static std::vector<Transition> transitions(const os::KeyboardRecord& record);
  static std::vector<Transition> transitions(const os::MouseRecord& record);
  // How `buttons` names pointer button 1 (left) to 5 (forward).
  static std::uint32_t button_id(int number);

  // Applies one record Windows accepted.
  void apply(const os::KeyboardRecord& record);
  void apply(const os::MouseRecord& record);
  void apply(const Transition& transition);

  bool empty() const { return keys.empty() && buttons.empty(); }
  bool operator==(const HeldInput&) const = default;
  // "none", or "key 0x41, button 0x2" for a test's message.
  std::string describe() const;
};

}  // namespace tandomar::testing

#endif  // TANDOMAR_TESTS_SUPPORT_HELD_INPUT_H_
