#ifndef TANDOMAR_INPUT_CONTROL_RATE_WINDOW_H_
#define TANDOMAR_INPUT_CONTROL_RATE_WINDOW_H_

#include <array>
#include <chrono>
#include <cstddef>

// The per-session limit on control messages: at most 240 pass in any
// span of one second, whatever becomes of them afterwards.
namespace tandomar::input {

inline constexpr std::size_t MAX_CONTROL_MESSAGES_PER_SECOND = 240;

// The arrival times of the control messages that passed in the last
// second, oldest first, in a fixed ring: nothing is allocated per message.
class ControlRateWindow {
 public:
  // Forgets arrivals one whole second old or older (an arrival after `now`
  // counts as no time ago), then refuses, recording nothing, when 240
  // remain; otherwise records `now` and admits. `now` is monotonic time.
  bool admit(std::chrono::nanoseconds now);

 private:
  std::array<std::chrono::nanoseconds, MAX_CONTROL_MESSAGES_PER_SECOND> arrivals_{};
  std::size_t oldest_ = 0;
  std::size_t count_ = 0;
};

}  // namespace tandomar::input

#endif  // TANDOMAR_INPUT_CONTROL_RATE_WINDOW_H_
