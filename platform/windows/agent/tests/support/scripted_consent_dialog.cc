/*
 * Records each box shown, runs while_open before answering, and returns the next scripted answer,
 * or No once the answers run out.
 */
#include "support/scripted_consent_dialog.h"

namespace tandomar::testing {

std::int32_t ScriptedConsentDialog::show_message_box(std::string_view text,
                                                     std::string_view caption, std::uint32_t style,
                                                     std::chrono::milliseconds yes_delay) {
  shown.push_back({std::string(text), std::string(caption), style, yes_delay});
  // Runs after the box is recorded, so the callback sees it in shown.
  if (while_open) while_open();
  if (answers.empty()) return ANSWER_NO;
  const std::int32_t answer = answers.front();
  answers.pop_front();
  return answer;
}

}  // namespace tandomar::testing
