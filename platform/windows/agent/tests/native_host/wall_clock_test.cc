/*
 * Tests the wall-clock conversions. unix_milliseconds_from_file_time turns a Windows file time
 * (100-nanosecond ticks since 1601) into Unix milliseconds, and unix_milliseconds does the same
 * from seconds and nanoseconds. read_wall_clock applies the conversion to a clock source. Each
 * failure is a ClockError that maps to a CommandError sentence.
 */
#include "native_host/wall_clock.h"

#include <gtest/gtest.h>

#include <limits>

#include "support/fake_process_services.h"

namespace tandomar::native_host {
namespace {

constexpr std::int64_t UNIX_EPOCH_AS_FILE_TIME = 116444736000000000;

TEST(WallClockTest, ConvertsFileTimesToUnixMilliseconds) {
  struct Case {
    std::int64_t file_time;
    std::optional<std::uint64_t> milliseconds;  // nullopt: before 1970
  };
  // Conversion subtracts UNIX_EPOCH_AS_FILE_TIME and divides by 10'000 ticks per millisecond,
  // rounding down. For example, 17'000'000'001'234'567 ticks past the epoch give 1'700'000'000'123
  // ms, dropping the last 4'567 ticks. Every file time below the epoch, negative ones included, is
  // refused.
  const Case cases[] = {
      {std::numeric_limits<std::int64_t>::min(), std::nullopt},
      {-1, std::nullopt},  // a clock set before 1601
      {UNIX_EPOCH_AS_FILE_TIME - 1, std::nullopt},
      {UNIX_EPOCH_AS_FILE_TIME, 0},
      {UNIX_EPOCH_AS_FILE_TIME + 9'999, 0},  // 999.9 microseconds round down
      {UNIX_EPOCH_AS_FILE_TIME + 10'000, 1},
      {UNIX_EPOCH_AS_FILE_TIME + 17'000'000'001'234'567, 1'700'000'000'123},
      // The last file time: year 30828, still inside the millisecond bound.
      {std::numeric_limits<std::int64_t>::max(), 910692730085477},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file_time);
    const Result<std::uint64_t, ClockError> ms = unix_milliseconds_from_file_time(c.file_time);
    if (c.milliseconds) {
      ASSERT_TRUE(ms);
      EXPECT_EQ(*ms, *c.milliseconds);
    } else {
      ASSERT_FALSE(ms);
      EXPECT_EQ(ms.error(), ClockError::BeforeUnixEpoch);
    }
  }
}

TEST(WallClockTest, RefusesMillisecondsBeyondSixtyFourBits) {
  // 2^64 - 1 ms is 18446744073709551 s and 615 ms.
  const Result<std::uint64_t, ClockError> largest =
      unix_milliseconds(18446744073709551, 615'999'999);
  ASSERT_TRUE(largest);
  EXPECT_EQ(*largest, std::numeric_limits<std::uint64_t>::max());

  // 616'000'000 ns makes 616 ms, one past the u64 maximum, which is refused rather than wrapped.
  const Result<std::uint64_t, ClockError> beyond =
      unix_milliseconds(18446744073709551, 616'000'000);
  ASSERT_FALSE(beyond);
  EXPECT_EQ(beyond.error(), ClockError::OutsideBound);
  // A seconds count whose product with 1000 overflows is refused as well.
  EXPECT_FALSE(unix_milliseconds(std::numeric_limits<std::uint64_t>::max(), 0));
}

TEST(WallClockTest, ErrorsAnswerWithTheClockSentences) {
  EXPECT_EQ(command_error_text(command_error_for(ClockError::BeforeUnixEpoch)),
            "The Windows system clock is invalid.");
  EXPECT_EQ(command_error_text(command_error_for(ClockError::OutsideBound)),
            "The Windows system clock is outside its bound.");
}

TEST(WallClockTest, ReadsTheGivenClock) {
  testing::FakeWallClock clock;
  clock.set_unix_milliseconds(1'800'000'000'042);
  EXPECT_EQ(*read_wall_clock(clock), 1'800'000'000'042u);
  // A file time of 0 lies before UNIX_EPOCH_AS_FILE_TIME, so the read fails.
  clock.file_time = 0;
  EXPECT_FALSE(read_wall_clock(clock));
}

}  // namespace
}  // namespace tandomar::native_host
