#ifndef TANDOMAR_OS_CONSENT_DIALOG_H_
#define TANDOMAR_OS_CONSENT_DIALOG_H_

#include <chrono>
#include <cstdint>
#include <string_view>

// The modal dialog that asks the local user whether a remote session may
// start. The caller decides the text, the caption, the style and what the
// answer means; this seam only shows the box.
namespace tandomar::os {

class ConsentDialog {
 public:
  virtual ~ConsentDialog() = default;
  // MessageBoxW with no owner window, `text` and `caption` (UTF-8) and
  // `style`; blocks the calling thread until the box closes. Returns what
  // MessageBoxW returned: the button's id (IDYES 6, IDNO 7, ...) or 0 when
  // no box could be shown.
  // The Yes button stays disabled for `yes_delay` after the box is shown,
  // so that a key or click meant for another window cannot answer it. While
  // the box is open, input that a host injected (INJECTED_INPUT_MARK) is
  // dropped: only the person at the keyboard answers.
  virtual std::int32_t show_message_box(std::string_view text, std::string_view caption,
                                        std::uint32_t style,
                                        std::chrono::milliseconds yes_delay) = 0;
};

// The consent dialog of the platform this program was built for. Outside
// Windows there is no desktop: no box is ever shown and the answer is 0.
// The object lives as long as the process.
ConsentDialog& system_consent_dialog();

}  // namespace tandomar::os

#endif  // TANDOMAR_OS_CONSENT_DIALOG_H_
