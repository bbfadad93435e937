#ifndef TANDOMAR_INPUT_REPLAY_WINDOW_H_
#define TANDOMAR_INPUT_REPLAY_WINDOW_H_

#include <cstdint>
#include <optional>

// The event sequences a grant has already applied, so that no input event
// is applied twice: the highest sequence seen and, for it and the 127
// below it, whether each was seen. Older sequences are refused outright.
namespace tandomar::input {

// How many sequences, the highest included, the window remembers.
inline constexpr std::uint64_t REPLAY_WINDOW_SPAN = 128;

struct ReplayWindow {
  std::uint64_t highest = 0;
  unsigned __int128 seen = 0;  // bit k: sequence highest - k was seen
  bool operator==(const ReplayWindow&) const = default;
};

// Records `sequence` as seen. The first one starts the window. False, with
// the window unchanged, for 0, for a sequence already seen, and for one 128
// or more below the highest.
bool accept_event_sequence(std::optional<ReplayWindow>& window, std::uint64_t sequence);

}  // namespace tandomar::input

#endif  // TANDOMAR_INPUT_REPLAY_WINDOW_H_
