#ifndef TANDOMAR_OS_INPUT_INJECTION_H_
#define TANDOMAR_OS_INPUT_INJECTION_H_

#include <cstdint>

// The few user32 calls that produce operating-system input, one record at a
// time. The structures mirror the fields of a Win32 MOUSEINPUT and
// KEYBDINPUT so that the portable code decides every value that is sent.
namespace tandomar::os {

// The dwExtraInfo value of every record the host injects, by which hooks
// and the host itself can tell remote input from the local user's.
inline constexpr std::uintptr_t INJECTED_INPUT_MARK = 100;

struct MouseRecord {
  std::int32_t dx = 0;
  std::int32_t dy = 0;
  std::uint32_t mouse_data = 0;
  std::uint32_t flags = 0;
  std::uint32_t time = 0;
  std::uintptr_t extra_info = 0;
  bool operator==(const MouseRecord&) const = default;
};

struct KeyboardRecord {
  std::uint16_t virtual_key = 0;
  std::uint16_t scan_code = 0;
  std::uint32_t flags = 0;
  std::uint32_t time = 0;
  std::uintptr_t extra_info = 0;
  bool operator==(const KeyboardRecord&) const = default;
};

class InputInjection {
 public:
  virtual ~InputInjection() = default;
  // SendInput with exactly this one record; the number of records Windows
  // injected (1, or 0 when it blocked or failed the call).
  virtual std::uint32_t send_mouse(const MouseRecord& record) = 0;
  virtual std::uint32_t send_keyboard(const KeyboardRecord& record) = 0;
  // MapVirtualKeyExW(virtual_key, MAPVK_VK_TO_VSC_EX, layout), where layout
  // is that of the thread owning the foreground window at this moment; the
  // raw result, 0 when the key has no scan code.
  virtual std::uint32_t scan_code(std::uint16_t virtual_key) = 0;
};

// The real injection of the platform this program was built for. Outside
// Windows there is no desktop: every send injects nothing.
InputInjection& system_input_injection();

}  // namespace tandomar::os

#endif  // TANDOMAR_OS_INPUT_INJECTION_H_
