#ifndef TANDOMAR_COMMON_TIME_UNITS_H_
#define TANDOMAR_COMMON_TIME_UNITS_H_

#include <cstdint>

#include "common/saturating.h"

// Times travel as unsigned 64-bit counts since 1970: milliseconds on the
// wire and from the clock, whole seconds in tickets, leases and grants.
namespace tandomar {

inline constexpr std::uint64_t MILLISECONDS_PER_SECOND = 1000;
inline constexpr std::uint64_t NANOSECONDS_PER_MILLISECOND = 1'000'000;
inline constexpr std::uint64_t NANOSECONDS_PER_SECOND = 1'000'000'000;

// The second an instant falls in: milliseconds rounded down.
constexpr std::uint64_t whole_seconds(std::uint64_t milliseconds) {
  return milliseconds / MILLISECONDS_PER_SECOND;
}

// The first whole second at or after an instant, so that a deadline is
// never brought forward. Within 999 ms of the largest count the sum
// saturates: the result is then the largest count's whole seconds.
constexpr std::uint64_t seconds_rounded_up(std::uint64_t milliseconds) {
  return whole_seconds(saturating_add(milliseconds, MILLISECONDS_PER_SECOND - 1));
}

}  // namespace tandomar

#endif  // TANDOMAR_COMMON_TIME_UNITS_H_
