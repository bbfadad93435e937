#include "input/control_rate_window.h"

#include <cstdint>

#include "common/time_units.h"

namespace tandomar::input {
namespace {

// now - arrival, saturating at zero, is a whole second or more. The
// difference is taken unsigned so that no pair of readings can overflow.
bool a_second_old(std::chrono::nanoseconds arrival, std::chrono::nanoseconds now) {
  if (now <= arrival) return false;
  const std::uint64_t age =
      static_cast<std::uint64_t>(now.count()) - static_cast<std::uint64_t>(arrival.count());
  return age >= NANOSECONDS_PER_SECOND;
}

}  // namespace

bool ControlRateWindow::admit(std::chrono::nanoseconds now) {
  while (count_ > 0 && a_second_old(arrivals_[oldest_], now)) {
    oldest_ = (oldest_ + 1) % arrivals_.size();
    --count_;
  }
  if (count_ == arrivals_.size()) return false;
  arrivals_[(oldest_ + count_) % arrivals_.size()] = now;
  ++count_;
  return true;
}

}  // namespace tandomar::input
