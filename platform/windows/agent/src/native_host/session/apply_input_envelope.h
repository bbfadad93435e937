#ifndef TANDOMAR_NATIVE_HOST_SESSION_APPLY_INPUT_ENVELOPE_H_
#define TANDOMAR_NATIVE_HOST_SESSION_APPLY_INPUT_ENVELOPE_H_

#include <cstdint>

#include "common/result.h"
#include "input/input_envelope.h"
#include "native_host/session/active_session.h"

namespace tandomar::native_host {

// What applying one input event asks of its caller next.
enum class ApplyOutcome : std::uint8_t {
  Applied,              // the event reached the input adapter
  AppliedNeedsRelease,  // input was paused: let go of everything held
  NoOp,                 // input was resumed
  StopSession,          // the remote side stopped: end the session
};

// Any reason an event was not applied; the caller pauses and releases.
struct ApplyFailed {
  bool operator==(const ApplyFailed&) const = default;
};

// Checks one event against the session (an active grant whose lease has not
// passed at `now_seconds`, its permissions and epoch, and events not seen
// before) and applies it: pointer, wheel and keys go to the input adapter
// unless input is paused; pause-input and stop change the session.
Result<ApplyOutcome, ApplyFailed> apply_input_envelope(ActiveSession& session,
                                                       const input::InputEnvelope& envelope,
                                                       std::uint64_t now_seconds);

}  // namespace tandomar::native_host

#endif  // TANDOMAR_NATIVE_HOST_SESSION_APPLY_INPUT_ENVELOPE_H_
