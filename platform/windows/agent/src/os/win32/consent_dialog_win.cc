#include "os/win32/windows_headers.h"

#include <string>

#include "os/consent_dialog.h"
#include "os/win32/consent_yes_hold_win.h"
#include "os/win32/injected_input_guard_win.h"
#include "os/win32/wide_text_win.h"

namespace tandomar::os {
namespace {

class Win32ConsentDialog final : public ConsentDialog {
 public:
  std::int32_t show_message_box(std::string_view text, std::string_view caption,
                                std::uint32_t style, std::chrono::milliseconds yes_delay) override {
    const std::wstring wide_text = wide_from_wtf8(text);
    const std::wstring wide_caption = wide_from_wtf8(caption);
    // Only the person at the keyboard answers. If the guard's hooks could
    // not be set, the box is shown all the same, since the local user must
    // still be able to answer; a host injecting input into this desktop
    // could then click or type Yes once the hold below has ended.
    const InjectedInputGuard guard;
    const ConsentYesHold yes_hold(yes_delay);
    if (!yes_hold.ready()) return 0;
    // No owner window: the host has none, and the box must not depend on
    // any other program's window.
    return MessageBoxW(nullptr, wide_text.c_str(), wide_caption.c_str(), style);
  }
};

}  // namespace

ConsentDialog& system_consent_dialog() {
  static Win32ConsentDialog& dialog = *new Win32ConsentDialog();
  return dialog;
}

}  // namespace tandomar::os
