/*
 * Turns the OS wall clock's file time into Unix milliseconds. read_wall_clock passes the raw file
 * time to the file-time conversion. That conversion rejects times before 1970 and splits the
 * remaining ticks into whole seconds and nanoseconds. unix_milliseconds then enforces the 64-bit
 * bound, so every source shares one bound check.
 */
#include "native_host/wall_clock.h"

#include <limits>

namespace tandomar::native_host {
namespace {

using os::FILE_TIME_TICKS_PER_SECOND;
using os::UNIX_EPOCH_AS_FILE_TIME;

constexpr std::int64_t NANOSECONDS_PER_FILE_TIME_TICK = 100;

}  // namespace

CommandError command_error_for(ClockError error) {
  // Every error other than BeforeUnixEpoch maps to ClockOutOfBound.
  return error == ClockError::BeforeUnixEpoch ? CommandError::ClockInvalid
                                              : CommandError::ClockOutOfBound;
}

Result<std::uint64_t, ClockError> unix_milliseconds(std::uint64_t seconds,
                                                    std::uint32_t nanoseconds) {
  // The sum is formed in 128 bits so that a large seconds value cannot wrap before the check. For
  // example, 1.5 s arrives as 1 s plus 500000000 ns and gives 1000 + 500 = 1500.
  const unsigned __int128 milliseconds =
      static_cast<unsigned __int128>(seconds) * MILLISECONDS_PER_SECOND +
      nanoseconds / NANOSECONDS_PER_MILLISECOND;
  if (milliseconds > std::numeric_limits<std::uint64_t>::max()) {
    return fail(ClockError::OutsideBound);
  }
  return static_cast<std::uint64_t>(milliseconds);
}

Result<std::uint64_t, ClockError> unix_milliseconds_from_file_time(std::int64_t file_time) {
  // Rejecting earlier times first keeps ticks non-negative, so the unsigned casts below are exact.
  if (file_time < UNIX_EPOCH_AS_FILE_TIME) return fail(ClockError::BeforeUnixEpoch);
  // For example, 15000000 ticks past the epoch are 1 s plus 5000000 remaining ticks, which are
  // 500000000 ns, giving 1500 ms.
  const std::int64_t ticks = file_time - UNIX_EPOCH_AS_FILE_TIME;
  // A 64-bit file time ends in the year 30828, far inside the millisecond
  // bound; the bound is still checked in one place for every source.
  return unix_milliseconds(static_cast<std::uint64_t>(ticks / FILE_TIME_TICKS_PER_SECOND),
                           static_cast<std::uint32_t>(ticks % FILE_TIME_TICKS_PER_SECOND *
                                                      NANOSECONDS_PER_FILE_TIME_TICK));
}

Result<std::uint64_t, ClockError> read_wall_clock(os::WallClock& clock) {
  return unix_milliseconds_from_file_time(clock.now_file_time());
}

}  // namespace tandomar::native_host
