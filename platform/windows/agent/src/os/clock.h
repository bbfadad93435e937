#ifndef TANDOMAR_OS_CLOCK_H_
#define TANDOMAR_OS_CLOCK_H_

#include <chrono>
#include <cstdint>

namespace tandomar::os {

// The system's wall clock as a Windows file time: 100-nanosecond intervals
// since 1601-01-01 UTC, taken as a signed 64-bit value so that a clock set
// before 1601 reads as negative.
class WallClock {
 public:
  virtual ~WallClock() = default;
  virtual std::int64_t now_file_time() = 0;
};

// A clock that never goes backwards, for measuring spans of time.
class MonotonicClock {
 public:
  virtual ~MonotonicClock() = default;
  virtual std::chrono::nanoseconds now() = 0;
};

}  // namespace tandomar::os

#endif  // TANDOMAR_OS_CLOCK_H_
