#include "input/replay_window.h"

namespace tandomar::input {
namespace {

using Bits = unsigned __int128;

// Shifting by the width or more is undefined: a gap that large leaves
// nothing of the old window.
Bits shifted_left(Bits bits, std::uint64_t gap) {
  return gap >= REPLAY_WINDOW_SPAN ? 0 : bits << gap;
}

}  // namespace

bool accept_event_sequence(std::optional<ReplayWindow>& window, std::uint64_t sequence) {
  if (sequence == 0) return false;
  if (!window) {
    window = ReplayWindow{sequence, 1};
    return true;
  }
  if (sequence > window->highest) {
    window->seen = shifted_left(window->seen, sequence - window->highest) | 1;
    window->highest = sequence;
    return true;
  }
  const std::uint64_t age = window->highest - sequence;
  if (age >= REPLAY_WINDOW_SPAN) return false;
  const Bits bit = Bits{1} << age;
  if ((window->seen & bit) != 0) return false;
  window->seen |= bit;
  return true;
}

}  // namespace tandomar::input
