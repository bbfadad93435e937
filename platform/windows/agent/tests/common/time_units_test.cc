// Millisecond counts turned into whole seconds: down for the second an
// instant falls in, up for deadlines, and saturating at the end of the
// 64-bit range instead of wrapping to the past.

#include "common/time_units.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace tandomar {
namespace {

constexpr std::uint64_t MAX = std::numeric_limits<std::uint64_t>::max();

TEST(TimeUnitsTest, RoundsMillisecondsToWholeSeconds) {
  const struct {
    std::uint64_t milliseconds;
    std::uint64_t down;
    std::uint64_t up;
  } cases[] = {
      {0, 0, 0},
      {1, 0, 1},
      {999, 0, 1},
      {1000, 1, 1},
      {1001, 1, 2},
      {1'796'212'800'250, 1'796'212'800, 1'796'212'801},
      // Near the end of the range the sum saturates, and a deadline past
      // the range's last whole second is cut to that second.
      {MAX - 999, MAX / 1000 - 1, MAX / 1000},
      {MAX - 615, MAX / 1000, MAX / 1000},  // a whole second
      {MAX - 614, MAX / 1000, MAX / 1000},
      {MAX, MAX / 1000, MAX / 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.milliseconds);
    EXPECT_EQ(whole_seconds(c.milliseconds), c.down);
    EXPECT_EQ(seconds_rounded_up(c.milliseconds), c.up);
  }
}

}  // namespace
}  // namespace tandomar
