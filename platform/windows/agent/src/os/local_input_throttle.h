#ifndef TANDOMAR_OS_LOCAL_INPUT_THROTTLE_H_
#define TANDOMAR_OS_LOCAL_INPUT_THROTTLE_H_

#include <cstdint>

#include "os/indicator_window.h"

// How often the indicator tells the main thread that the local user is
// active. A pointer move alone comes many times a second; the main thread
// only needs to know the user is there, and the hook must stay quick.
namespace tandomar::os {

class LocalInputThrottle {
 public:
  // One input of the local user at `now_ms`, a millisecond tick count that
  // wraps around (as GetTickCount does, every 49.7 days); true when it is
  // to be reported: the first input ever, and any input at least
  // LOCAL_INPUT_REPORT_INTERVAL after the last reported one.
  bool should_report(std::uint32_t now_ms) {
    if (reported_ && now_ms - last_report_ms_ < INTERVAL_MS) return false;
    reported_ = true;
    last_report_ms_ = now_ms;
    return true;
  }

 private:
  static constexpr auto INTERVAL_MS =
      static_cast<std::uint32_t>(LOCAL_INPUT_REPORT_INTERVAL.count());

  bool reported_ = false;
  std::uint32_t last_report_ms_ = 0;
};

}  // namespace tandomar::os

#endif  // TANDOMAR_OS_LOCAL_INPUT_THROTTLE_H_
