#ifndef TANDOMAR_NATIVE_HOST_SESSION_LOCAL_INPUT_PRIORITY_H_
#define TANDOMAR_NATIVE_HOST_SESSION_LOCAL_INPUT_PRIORITY_H_

#include <chrono>
#include <optional>

namespace tandomar::native_host {

// Remote input does not fight the local user: for this long after their
// last own key press, button press, wheel turn or pointer move, remote
// pointer, wheel and key events are held back.
inline constexpr std::chrono::milliseconds LOCAL_INPUT_PRIORITY{1000};

// When the local user last used their own keyboard or mouse, on the
// monotonic clock.
class LocalInputPriority {
 public:
  // Notes local input at `now`. True when it is the first after a quiet
  // spell: whatever the remote side holds down must be let go, so that a
  // remote Shift does not change what the local user types.
  bool note_local_input(std::chrono::nanoseconds now);

  // Whether remote input is held back at `now`.
  bool holds_remote_input(std::chrono::nanoseconds now) const;

 private:
  std::optional<std::chrono::nanoseconds> last_local_input_;
};

}  // namespace tandomar::native_host

#endif  // TANDOMAR_NATIVE_HOST_SESSION_LOCAL_INPUT_PRIORITY_H_
