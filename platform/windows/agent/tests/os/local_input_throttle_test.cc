/*
 * Tests LocalInputThrottle, which decides from a 32-bit millisecond tick count whether a local
 * input is reported. The first input is always reported, then at most one input per
 * LOCAL_INPUT_REPORT_INTERVAL (100 ms), counted from the last report and across the tick count's
 * wrap-around.
 */
#include "os/local_input_throttle.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tandomar::os {
namespace {

// Which of the local user's inputs, at these tick counts, are reported.
std::vector<bool> reports_at(const std::vector<std::uint32_t>& ticks) {
  // A fresh throttle for each sequence, so its first tick is always reported.
  LocalInputThrottle throttle;
  std::vector<bool> reports;
  reports.reserve(ticks.size());
  for (const std::uint32_t tick : ticks) reports.push_back(throttle.should_report(tick));
  return reports;
}

TEST(LocalInputThrottleTest, ReportsTheFirstInputAndThenAtMostOncePerInterval) {
  // Fixes the interval at 100 ms, which the expected results below depend on.
  static_assert(LOCAL_INPUT_REPORT_INTERVAL.count() == 100);
  struct Case {
    std::string label;
    std::vector<std::uint32_t> ticks;
    std::vector<bool> reports;
  };
  // In the wrap-around case, 0xFFFFFFC0 is reported; 0x10 is only 0x40 + 0x10 = 80 ms later, and
  // 0x24 is 100 ms later, so it is reported, whereas 0x30 is only 12 ms after that.
  const Case cases[] = {
      {"the very first input, whatever the tick count", {0}, {true}},
      {"a burst of pointer moves every 10 ms",
       {5000, 5010, 5020, 5050, 5099, 5100, 5110, 5199, 5200},
       {true, false, false, false, false, true, false, false, true}},
      {"the first input after a quiet interval",
       {5000, 5030, 5400, 5401},
       {true, false, true, false}},
      {"the interval counts from the last report, not the last input",
       {5000, 5090, 5180, 5200},
       {true, false, true, false}},
      {"two inputs in the same millisecond", {5000, 5000}, {true, false}},
      {"across the tick count's wrap-around",
       {0xFFFFFFC0U, 0xFFFFFFF0U, 0x00000010U, 0x00000024U, 0x00000030U},
       {true, false, false, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(reports_at(c.ticks), c.reports);
  }
}

}  // namespace
}  // namespace tandomar::os
