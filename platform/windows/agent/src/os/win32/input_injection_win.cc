#include "os/input_injection.h"
#include "os/win32/windows_headers.h"

namespace tandomar::os {
namespace {

std::uint32_t send_one(INPUT& input) { return SendInput(1, &input, sizeof(INPUT)); }

class Win32InputInjection final : public InputInjection {
 public:
  std::uint32_t send_mouse(const MouseRecord& record) override {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = record.dx;
    input.mi.dy = record.dy;
    input.mi.mouseData = record.mouse_data;
    input.mi.dwFlags = record.flags;
    input.mi.time = record.time;
    input.mi.dwExtraInfo = record.extra_info;
    return send_one(input);
  }

  std::uint32_t send_keyboard(const KeyboardRecord& record) override {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = record.virtual_key;
    input.ki.wScan = record.scan_code;
    input.ki.dwFlags = record.flags;
    input.ki.time = record.time;
    input.ki.dwExtraInfo = record.extra_info;
    return send_one(input);
  }

  std::uint32_t scan_code(std::uint16_t virtual_key) override {
    // The key lands in the foreground application, so its layout decides.
    // With no foreground window the thread id is 0: our own layout.
    const DWORD thread = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
    return MapVirtualKeyExW(virtual_key, MAPVK_VK_TO_VSC_EX, GetKeyboardLayout(thread));
  }
};

}  // namespace

InputInjection& system_input_injection() {
  static Win32InputInjection injection;
  return injection;
}

}  // namespace tandomar::os
