#include "os/input_injection.h"

namespace tandomar::os {
namespace {

// Linux has no desktop for the host to drive: nothing is ever injected.
class PosixInputInjection final : public InputInjection {
 public:
  std::uint32_t send_mouse(const MouseRecord&) override { return 0; }
  std::uint32_t send_keyboard(const KeyboardRecord&) override { return 0; }
  std::uint32_t scan_code(std::uint16_t) override { return 0; }
};

}  // namespace

InputInjection& system_input_injection() {
  static PosixInputInjection injection;
  return injection;
}

}  // namespace tandomar::os
