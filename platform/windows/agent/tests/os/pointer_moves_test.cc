/*
 * Tests PointerMoves, whose moved_to reports whether a pointer position differs from the last one
 * seen. The first position always counts as a move, a repeat of the same point does not, and
 * returning to an earlier point after another one does.
 */
#include "os/pointer_moves.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tandomar::os {
namespace {

// A repeated point counts as no move, so the echo of an injected move, or a window appearing under
// a still pointer, is not taken as the user moving the pointer.
TEST(PointerMovesTest, OnlyAMoveToAnotherPointMovesThePointer) {
  struct Case {
    std::string label;
    std::vector<std::pair<std::int32_t, std::int32_t>> points;
    std::vector<bool> moved;
  };
  const Case cases[] = {
      {"the first move seen", {{5, 5}}, {true}},
      {"the echo of an injected move, at its point", {{960, 540}, {960, 540}}, {true, false}},
      {"a window appearing under a still pointer",
       {{10, 20}, {10, 20}, {10, 20}},
       {true, false, false}},
      {"a hand moving one pixel at a time", {{10, 20}, {11, 20}, {11, 21}}, {true, true, true}},
      {"back to an earlier point is a move", {{10, 20}, {30, 40}, {10, 20}}, {true, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A new PointerMoves for each case, so its first point always counts as a move.
    PointerMoves moves;
    std::vector<bool> moved;
    for (const auto& [x, y] : c.points) moved.push_back(moves.moved_to(x, y));
    EXPECT_EQ(moved, c.moved);
  }
}

}  // namespace
}  // namespace tandomar::os
