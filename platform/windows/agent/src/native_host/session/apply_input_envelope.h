#ifndef TANDOMAR_NATIVE_HOST_SESSION_APPLY_INPUT_ENVELOPE_H_
#define TANDOMAR_NATIVE_HOST_SESSION_APPLY_INPUT_ENVELOPE_H_

#include <chrono>
#include <cstdint>

#include "common/result.h"
#include "input/input_envelope.h"
#include "native_host/session/active_session.h"

namespace tandomar::native_host {

// What applying one input event asks of its caller next.
enum class ApplyOutcome : std::uint8_t {
  Applied,      // the event reached the input adapter
  NoOp,         // the pause changed (and what was held was let go)
  StopSession,  // the remote side stopped: end the session
};

// Why an event was not applied; the wire answer is the caller's to choose.
enum class ApplyRefusal : std::uint8_t {
  GateInactive,           // the gate holds no grant
  LeasePassed,            // the grant's lease has passed: the session is over
  EnvelopeInvalid,        // binding, epoch or permissions do not fit the grant
  Replayed,               // the event sequence was seen before
  Paused,                 // remote input is paused, by either side
  LocallyHeld,            // a resume while the local user holds the pause
  LocalInputHasPriority,  // the local user is using their own keyboard or mouse
  WindowsRefused,         // the input adapter could not send the event
};

// The moments an event is judged at: the wall clock's whole seconds for
// the lease, the monotonic clock for the local user's priority.
struct ApplyTime {
  std::uint64_t wall_seconds = 0;
  std::chrono::nanoseconds monotonic{0};
};

// Checks one event against the session (an active grant whose lease has not
// passed, its permissions and epoch, events not seen before, and the local
// user's pause and priority) and applies it: pointer, wheel and keys go to
// the input adapter; pause-input and stop change the session.
Result<ApplyOutcome, ApplyRefusal> apply_input_envelope(ActiveSession& session,
                                                        const input::InputEnvelope& envelope,
                                                        ApplyTime now);

}  // namespace tandomar::native_host

#endif  // TANDOMAR_NATIVE_HOST_SESSION_APPLY_INPUT_ENVELOPE_H_
