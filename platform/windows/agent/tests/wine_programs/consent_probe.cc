// Shows the real local consent dialog under Wine for the desktop tests.
//
//   consent_probe ask [marked-input]
//
// asks the local user about a fixed sample request (requester "Alex from
// Support", VIEW_SCREEN, SEND_POINTER and SEND_KEYBOARD on "Display1") and
// answers in lines on standard output. Once the box is on the screen:
//   caption: TEXT       what its caption shows
//   text: TEXT          its message text (CR and LF written as \r and \n)
//   topmost yes|no      whether it has WS_EX_TOPMOST
//   foreground yes|no   whether it is the foreground window
//   yes enabled|disabled at X Y
//                       whether its Yes button can be chosen, and the
//                       middle of that button in screen pixels
// or "box not seen" if it closed before it was found. Then, if it is still
// open once Yes can be chosen:
//   yes enabled
// With marked-input the probe then clicks Yes and types "y" through the
// host's own input adapter, every record marked as the host's, and writes
// "marked input sent" (or "marked input failed").
// Once the box has closed:
//   answer N consent yes|no
//                       what MessageBoxW returned, and whether that lets a
//                       session start
// Any other command line prints "usage: consent_probe ask [marked-input]"
// and exits with 2.

#include "os/win32/windows_headers.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

#include "input/display_record.h"
#include "input/input_adapter.h"
#include "input/input_event.h"
#include "native_host/session/local_consent.h"
#include "native_protocol/permission_name.h"
#include "os/consent_dialog.h"
#include "os/input_injection.h"
#include "probe_output.h"
#include "window_text.h"

namespace {

using namespace tandomar;
using native_protocol::PermissionName;

// Spelt out here in UTF-16, apart from the product's UTF-8 constant: the box
// is found only if the caption reached the desktop intact.
constexpr wchar_t CAPTION[] = L"Tandomar Dedarud \u2014 Local consent required";
// The message box's text control, in Wine as in Windows.
constexpr int MESSAGE_TEXT_ID = 0xFFFF;
constexpr auto POLL_INTERVAL = std::chrono::milliseconds(20);
constexpr std::uint8_t HID_USAGE_Y = 0x1C;

// The system dialog, remembering what MessageBoxW returned.
class RecordingDialog final : public os::ConsentDialog {
 public:
  std::int32_t show_message_box(std::string_view text, std::string_view caption,
                                std::uint32_t style, std::chrono::milliseconds yes_delay) override {
    result = os::system_consent_dialog().show_message_box(text, caption, style, yes_delay);
    return result;
  }
  std::int32_t result = 0;
};

std::string sample_consent_text() {
  const PermissionName permissions[] = {PermissionName::ViewScreen, PermissionName::SendPointer,
                                        PermissionName::SendKeyboard};
  const std::string permissions_text = native_host::permissions_text(permissions);
  return native_host::format_consent_text({
      .requester_name = "Alex from Support",
      .requester_identity_hex = "404142434445464748494a4b4c4d4e4f505152535455565758595a5b5c5d5e5f",
      .permissions_text = permissions_text,
      .input_mapping_text = "Display1",
      .lease_expiry_seconds = 1767225600,
  });
}

bool yes_enabled(HWND box) { return IsWindowEnabled(GetDlgItem(box, IDYES)) != FALSE; }

// Clicks `point` and types "y" as a host's session would: through the input
// adapter, every record carrying the host's mark.
bool send_marked_input(POINT point) {
  input::DisplayRecord primary;
  primary.width = static_cast<std::uint32_t>(GetSystemMetrics(SM_CXSCREEN));
  primary.height = static_cast<std::uint32_t>(GetSystemMetrics(SM_CYSCREEN));
  primary.primary = true;
  auto adapter = input::start_input_adapter(primary, os::system_input_injection());
  if (!adapter) return false;
  const float x = static_cast<float>(point.x) / static_cast<float>(primary.width - 1);
  const float y = static_cast<float>(point.y) / static_cast<float>(primary.height - 1);
  const input::InputEvent events[] = {
      input::PointerMove{"", input::PointerMode::Absolute, x, y},
      input::PointerButton{1, true},
      input::PointerButton{1, false},
      input::Key{HID_USAGE_Y, 0, true},
      input::Key{HID_USAGE_Y, 0, false},
  };
  for (const input::InputEvent& event : events) {
    if (!adapter->apply_input_event(event)) return false;
  }
  return true;
}

// Runs beside the blocked dialog call: waits until the box is on the
// screen (set up and shown), then reports what the local user sees in it,
// and again once Yes can be chosen.
void report_box(const std::stop_token& closed, bool marked_input) {
  HWND box = nullptr;
  while (!closed.stop_requested()) {
    box = FindWindowW(nullptr, CAPTION);
    if (box != nullptr && IsWindowVisible(box) != FALSE) break;
    box = nullptr;
    std::this_thread::sleep_for(POLL_INTERVAL);
  }
  if (box == nullptr) {
    print_line("box not seen");
    return;
  }
  print_line("caption: " + window_text(box));
  print_line("text: " + escape_line_breaks(window_text(GetDlgItem(box, MESSAGE_TEXT_ID))));
  const bool topmost = (GetWindowLongW(box, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  print_line(topmost ? "topmost yes" : "topmost no");
  print_line(GetForegroundWindow() == box ? "foreground yes" : "foreground no");
  RECT yes{};
  GetWindowRect(GetDlgItem(box, IDYES), &yes);
  const POINT middle{(yes.left + yes.right) / 2, (yes.top + yes.bottom) / 2};
  print_line(std::string(yes_enabled(box) ? "yes enabled" : "yes disabled") + " at " +
             std::to_string(middle.x) + " " + std::to_string(middle.y));

  while (!closed.stop_requested() && !yes_enabled(box)) std::this_thread::sleep_for(POLL_INTERVAL);
  if (closed.stop_requested()) return;
  print_line("yes enabled");
  if (marked_input)
    print_line(send_marked_input(middle) ? "marked input sent" : "marked input failed");
}

}  // namespace

int main(int argc, char** argv) {
  const bool marked_input = argc == 3 && std::string_view(argv[2]) == "marked-input";
  if ((argc != 2 && !marked_input) || std::string_view(argv[1]) != "ask") {
    print_line("usage: consent_probe ask [marked-input]");
    return 2;
  }
  RecordingDialog dialog;
  bool consented = false;
  {
    std::jthread reporter(report_box, marked_input);
    consented = native_host::ask_local_consent(dialog, sample_consent_text());
    // The reporter's lines come first: stop it and wait for it.
  }
  print_line("answer " + std::to_string(dialog.result) + " consent " + (consented ? "yes" : "no"));
  return 0;
}
