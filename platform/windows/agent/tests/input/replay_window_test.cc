/*
 * Checks accept_event_sequence. It keeps an optional ReplayWindow holding the highest accepted
 * sequence and a 128-bit mask of the recent sequences already seen. A sequence is accepted only if
 * it is non-zero, at most 127 below the highest, and not seen before. The first accepted sequence
 * creates the window, and a sequence above the highest shifts the mask along.
 */
#include "input/replay_window.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace tandomar::input {
namespace {

constexpr std::uint64_t MAX64 = std::numeric_limits<std::uint64_t>::max();

struct Step {
  std::uint64_t sequence;
  bool accepted;
};

// Each case feeds its sequences to a fresh window in order. A refused
// sequence must leave the window exactly as it was.
TEST(ReplayWindowTest, AcceptsEachSequenceOnceWithinTheWindow) {
  const struct {
    const char* label;
    std::vector<Step> steps;
  } cases[] = {
      {"0 is never a sequence", {{0, false}, {1, true}, {0, false}}},
      {"any first sequence starts the window", {{1000, true}, {1000, false}, {999, true}}},
      {"replays, in and out of order",
       {{1, true}, {3, true}, {2, true}, {3, false}, {2, false}, {1, false}, {4, true}}},
      {"age 127 is inside, 128 outside",
       {{200, true}, {73, true}, {73, false}, {72, false}, {201, true}, {73, false}, {74, true}}},
      {"a gap of 127 keeps the old highest",
       {{10, true}, {137, true}, {10, false}, {11, true}, {9, false}}},
      {"a gap of 128 forgets the whole window",
       {{10, true}, {9, true}, {138, true}, {137, true}, {10, false}, {11, true}, {11, false}}},
      {"a huge jump clears the window",
       {{1, true},
        {MAX64, true},
        {1, false},
        {MAX64, false},
        {MAX64 - 127, true},
        {MAX64 - 128, false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::optional<ReplayWindow> window;
    for (const Step& step : c.steps) {
      // Copying the window before each step lets a refused step be checked for leaving it
      // unchanged.
      const std::optional<ReplayWindow> before = window;
      EXPECT_EQ(accept_event_sequence(window, step.sequence), step.accepted)
          << "sequence " << step.sequence;
      if (!step.accepted) {
        EXPECT_EQ(window, before) << "sequence " << step.sequence;
      }
    }
  }
}

// Bit k set means highest − k was seen. For example, after 5 and then 7, bit 0 stands for 7 and
// bit 2 for 5, giving 0b101. A jump to 134 shifts 7 up to bit 127, and one more step pushes it out
// of the mask.
TEST(ReplayWindowTest, BitKRemembersHighestMinusK) {
  using Bits = unsigned __int128;
  std::optional<ReplayWindow> window;
  ASSERT_TRUE(accept_event_sequence(window, 5));
  EXPECT_EQ(window, (ReplayWindow{5, 1}));
  ASSERT_TRUE(accept_event_sequence(window, 7));
  EXPECT_EQ(window, (ReplayWindow{7, 0b101}));
  ASSERT_TRUE(accept_event_sequence(window, 6));
  EXPECT_EQ(window, (ReplayWindow{7, 0b111}));
  ASSERT_TRUE(accept_event_sequence(window, 134));  // a gap of 127: 7 is bit 127
  EXPECT_EQ(window, (ReplayWindow{134, (Bits{1} << 127) | 1}));
  ASSERT_TRUE(accept_event_sequence(window, 135));  // 7 drops out of the window
  EXPECT_EQ(window, (ReplayWindow{135, 0b11}));
}

}  // namespace
}  // namespace tandomar::input
