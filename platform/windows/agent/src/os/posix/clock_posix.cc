#include <time.h>

#include <limits>

#include "os/posix/posix_process_services.h"

namespace tandomar::os {

std::int64_t PosixWallClock::now_file_time() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const __int128 ticks = static_cast<__int128>(now.tv_sec) * FILE_TIME_TICKS_PER_SECOND +
                         now.tv_nsec / 100 + UNIX_EPOCH_AS_FILE_TIME;
  // A 64-bit time_t reaches beyond what a file time can hold.
  if (ticks > std::numeric_limits<std::int64_t>::max()) {
    return std::numeric_limits<std::int64_t>::max();
  }
  if (ticks < std::numeric_limits<std::int64_t>::min()) {
    return std::numeric_limits<std::int64_t>::min();
  }
  return static_cast<std::int64_t>(ticks);
}

std::chrono::nanoseconds PosixMonotonicClock::now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

}  // namespace tandomar::os
