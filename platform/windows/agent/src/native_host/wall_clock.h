#ifndef TANDOMAR_NATIVE_HOST_WALL_CLOCK_H_
#define TANDOMAR_NATIVE_HOST_WALL_CLOCK_H_

#include <cstdint>

#include "common/result.h"
#include "common/time_units.h"
#include "native_host/host_errors.h"
#include "os/clock.h"

namespace tandomar::native_host {

enum class ClockError : std::uint8_t {
  BeforeUnixEpoch,  // the system time lies before 1970
  OutsideBound,     // milliseconds since 1970 do not fit in 64 bits
};

CommandError command_error_for(ClockError error);

// Milliseconds since 1970-01-01 UTC from a Windows file time.
Result<std::uint64_t, ClockError> unix_milliseconds_from_file_time(std::int64_t file_time);

// Milliseconds of a span since 1970 given as whole seconds and the
// remaining nanoseconds, computed without overflow.
Result<std::uint64_t, ClockError> unix_milliseconds(std::uint64_t seconds,
                                                    std::uint32_t nanoseconds);

// The wall clock in milliseconds since 1970, the time base of every lease,
// ticket and notification rule.
Result<std::uint64_t, ClockError> read_wall_clock(os::WallClock& clock);

}  // namespace tandomar::native_host

#endif  // TANDOMAR_NATIVE_HOST_WALL_CLOCK_H_
