#include "input/control_rate_window.h"

#include <gtest/gtest.h>

namespace tandomar::input {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::seconds;

// Offers `count` messages at `now`; how many were admitted.
std::size_t admit_many(ControlRateWindow& window, std::size_t count, nanoseconds now) {
  std::size_t admitted = 0;
  for (std::size_t i = 0; i < count; ++i) admitted += window.admit(now) ? 1 : 0;
  return admitted;
}

TEST(ControlRateWindowTest, TwoHundredFortyPerSecond) {
  ControlRateWindow window;
  const nanoseconds start = seconds(50);
  EXPECT_EQ(admit_many(window, 240, start), 240u);
  EXPECT_FALSE(window.admit(start)) << "the 241st in the same instant";
  EXPECT_FALSE(window.admit(start + seconds(1) - nanoseconds(1))) << "still within the second";
  // The refused ones were not recorded: a whole second after the first
  // 240, another 240 pass.
  EXPECT_EQ(admit_many(window, 241, start + seconds(1)), 240u);
}

TEST(ControlRateWindowTest, OnlyArrivalsASecondOldLeave) {
  ControlRateWindow window;
  // One message every millisecond from 0 to 239 ms.
  for (int ms = 0; ms < 240; ++ms) ASSERT_TRUE(window.admit(milliseconds(ms)));
  EXPECT_FALSE(window.admit(milliseconds(999)));
  // At 1000 ms only the one from 0 ms is a second old.
  EXPECT_TRUE(window.admit(milliseconds(1000)));
  EXPECT_FALSE(window.admit(milliseconds(1000)));
  // At 1005 ms those from 1 to 5 ms are gone as well.
  EXPECT_EQ(admit_many(window, 10, milliseconds(1005)), 5u);
}

TEST(ControlRateWindowTest, AnArrivalAfterNowCountsAsNoTimeAgo) {
  ControlRateWindow window;
  EXPECT_EQ(admit_many(window, 240, seconds(10)), 240u);
  EXPECT_FALSE(window.admit(seconds(5)));
  EXPECT_FALSE(window.admit(seconds(10) + milliseconds(999)));
  EXPECT_TRUE(window.admit(seconds(11)));
}

}  // namespace
}  // namespace tandomar::input
