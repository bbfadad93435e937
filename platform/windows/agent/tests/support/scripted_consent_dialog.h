#ifndef TANDOMAR_TESTS_SUPPORT_SCRIPTED_CONSENT_DIALOG_H_
#define TANDOMAR_TESTS_SUPPORT_SCRIPTED_CONSENT_DIALOG_H_

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "os/consent_dialog.h"

// A local user who answers the consent dialog as the test scripted. Every
// box shown is kept, so that a test can read its text, caption and style.
namespace tandomar::testing {

inline constexpr std::int32_t ANSWER_YES = 6;  // IDYES
inline constexpr std::int32_t ANSWER_NO = 7;   // IDNO

class ScriptedConsentDialog final : public os::ConsentDialog {
 public:
  struct Shown {
    std::string text;
    std::string caption;
    std::uint32_t style = 0;
    std::chrono::milliseconds yes_delay{0};
  };

  // Every box shown so far, oldest first.
  std::vector<Shown> shown;
  // The answers of the next boxes, in order; once they run out, No.
  std::deque<std::int32_t> answers;
  // Runs while a box is open, before it is answered: what happens on the
  // desktop while the local user reads (the clock moves on, a button is
  // clicked in another window).
  std::function<void()> while_open;

  std::int32_t show_message_box(std::string_view text, std::string_view caption,
                                std::uint32_t style, std::chrono::milliseconds yes_delay) override;
};

}  // namespace tandomar::testing

#endif  // TANDOMAR_TESTS_SUPPORT_SCRIPTED_CONSENT_DIALOG_H_
