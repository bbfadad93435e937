#ifndef TANDOMAR_OS_WIN32_CONSENT_YES_HOLD_WIN_H_
#define TANDOMAR_OS_WIN32_CONSENT_YES_HOLD_WIN_H_

#include "os/win32/windows_headers.h"

#include <chrono>

namespace tandomar::os {

// Keeps the Yes button of the next dialog box that the calling thread
// activates disabled for `delay`, counted from that activation: a "y", a
// Return or a click meant for another window cannot answer a box that has
// just taken the focus. Construct it on the thread that then shows the box
// and keep it until the box has closed. A delay of zero or less holds
// nothing.
class ConsentYesHold {
 public:
  explicit ConsentYesHold(std::chrono::milliseconds delay);
  ~ConsentYesHold();
  ConsentYesHold(const ConsentYesHold&) = delete;
  ConsentYesHold& operator=(const ConsentYesHold&) = delete;

  // False when the box could not be watched for: it must not be shown then,
  // since nothing would keep its Yes from answering at once.
  bool ready() const { return delay_ <= std::chrono::milliseconds::zero() || hook_ != nullptr; }

 private:
  std::chrono::milliseconds delay_;
  HHOOK hook_ = nullptr;
};

}  // namespace tandomar::os

#endif  // TANDOMAR_OS_WIN32_CONSENT_YES_HOLD_WIN_H_
