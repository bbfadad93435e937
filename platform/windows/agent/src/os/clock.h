#ifndef TANDOMAR_OS_CLOCK_H_
#define TANDOMAR_OS_CLOCK_H_

#include <chrono>
#include <cstdint>

namespace tandomar::os {

// 1970-01-01 as a Windows file time, and the file time's resolution.
inline constexpr std::int64_t UNIX_EPOCH_AS_FILE_TIME = 116444736000000000;
inline constexpr std::int64_t FILE_TIME_TICKS_PER_SECOND = 10'000'000;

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
