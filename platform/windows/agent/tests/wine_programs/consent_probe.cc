// Shows the real local consent dialog under Wine for the desktop tests.
//
//   consent_probe ask
//
// asks the local user about a fixed sample request (requester "Alex from
// Support", VIEW_SCREEN, SEND_POINTER and SEND_KEYBOARD on "Display1") and
// answers in lines on standard output. Once the box is on the screen:
//   caption: TEXT       what its caption shows
//   text: TEXT          its message text (CR and LF written as \r and \n)
//   topmost yes|no      whether it has WS_EX_TOPMOST
//   foreground yes|no   whether it is the foreground window
// or "box not seen" if it closed before it was found. Once it has closed:
//   answer N consent yes|no
//                       what MessageBoxW returned, and whether that lets a
//                       session start
// Any other command line prints "usage: consent_probe ask" and exits with 2.

#include "os/win32/windows_headers.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

#include "native_host/session/local_consent.h"
#include "native_protocol/permission_name.h"
#include "os/consent_dialog.h"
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

// Runs beside the blocked dialog call: waits until the box is on the
// screen (set up and shown), then reports what the local user sees in it.
void report_box(const std::stop_token& closed) {
  HWND box = nullptr;
  while (!closed.stop_requested()) {
    box = FindWindowW(nullptr, CAPTION);
    if (box != nullptr && IsWindowVisible(box) != FALSE) break;
    box = nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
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
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || std::string_view(argv[1]) != "ask") {
    print_line("usage: consent_probe ask");
    return 2;
  }
  RecordingDialog dialog;
  bool consented = false;
  {
    std::jthread reporter(report_box);
    consented = native_host::ask_local_consent(dialog, sample_consent_text());
    // The reporter's lines come first: stop it and wait for it.
  }
  print_line("answer " + std::to_string(dialog.result) + " consent " + (consented ? "yes" : "no"));
  return 0;
}
