#include "native_host/session/control_command.h"

#include <variant>

#include "common/time_units.h"
#include "input/control_translation.h"
#include "native_host/session/apply_input_envelope.h"
#include "native_host/session/session_pause.h"
#include "native_host/wall_clock.h"
#include "native_protocol/message_encoder.h"

namespace tandomar::native_host {
namespace {

// Size, session and match: nothing about the session changes before these.
Result<void, CommandError> check_addressing(const SessionSlot& slot,
                                            const native_protocol::ControlCommand& command) {
  // The size is measured on a canonical re-encoding, not on the frame, so
  // that white space or escapes in the frame change nothing.
  const Result<std::string, native_protocol::EncodeError> encoded =
      native_protocol::encode_control_message(command.control);
  if (!encoded) return fail(CommandError::ControlMessageInvalid);
  if (encoded->size() > MAX_CONTROL_MESSAGE_BYTES) {
    return fail(CommandError::ControlMessageTooLarge);
  }
  if (!slot) return fail(CommandError::NoActiveSession);
  if (command.session_id != slot->session_id_text) {
    return fail(CommandError::ControlSessionMismatch);
  }
  return {};
}

Result<void, CommandError> input_rejected(ActiveSession& session) {
  pause_after_input_failure(session);
  return fail(CommandError::InputRejectedAndPaused);
}

// What a refused event means for the session, and the answer.
Result<void, CommandError> refused(SessionSlot& slot, ApplyRefusal refusal) {
  ActiveSession& session = *slot;
  switch (refusal) {
    case ApplyRefusal::LocallyHeld:
      return fail(CommandError::PauseStateUnchangeable);
    case ApplyRefusal::LocalInputHasPriority:
      // Nothing was sent, and everything was let go when the local user
      // began: no button is down whatever the remote side last said, so its
      // next press is sent afresh.
      session.control_state.last_pointer_buttons = 0;
      return fail(CommandError::LocalInputHasPriority);
    case ApplyRefusal::LeasePassed:
      // A session whose lease has passed is over, wherever that is noticed.
      end_session(slot);
      return fail(CommandError::InputRejectedAndPaused);
    case ApplyRefusal::Paused:
      // Paused already, by one side or both. Whose pause it is stays as it
      // was: input sent during the local user's hold must not leave a pause
      // of the remote side behind, which their Resume could not lift.
      (void)release_held_input(session);
      show_pause(session);
      return fail(CommandError::InputRejectedAndPaused);
    case ApplyRefusal::GateInactive:
    case ApplyRefusal::EnvelopeInvalid:
    case ApplyRefusal::Replayed:
    case ApplyRefusal::WindowsRefused:
      break;
  }
  return input_rejected(session);
}

// Applies the events in order. Events applied before a refused one stay
// applied; the ones after it are dropped.
Result<void, CommandError> apply_envelopes(SessionSlot& slot,
                                           const std::vector<input::InputEnvelope>& envelopes,
                                           ApplyTime now) {
  for (const input::InputEnvelope& envelope : envelopes) {
    const Result<ApplyOutcome, ApplyRefusal> outcome = apply_input_envelope(*slot, envelope, now);
    if (!outcome) return refused(slot, outcome.error());
    if (*outcome == ApplyOutcome::StopSession) {
      end_session(slot);
      return {};
    }
  }
  return {};
}

}  // namespace

Result<void, CommandError> handle_control_command(SessionSlot& slot,
                                                  const native_protocol::ControlCommand& command,
                                                  os::ProcessServices& services) {
  if (Result<void, CommandError> addressed = check_addressing(slot, command); !addressed) {
    return addressed;
  }
  ActiveSession& session = *slot;
  const std::chrono::nanoseconds monotonic_now = services.monotonic_clock.now();
  // Counted even when a later check refuses the message.
  if (!session.control_rate_window.admit(monotonic_now)) {
    return fail(CommandError::ControlRateLimited);
  }
  const auto envelopes = input::translate_control_message(session.control_state, command.control,
                                                          session.session_id, session.display_id);
  if (!envelopes) return fail(CommandError::ControlEventInvalid);
  // Letting go is always allowed, paused, ended or expired; a release that
  // Windows refused is a failure like any other.
  if (std::holds_alternative<native_protocol::ReleaseAllControl>(command.control)) {
    if (!release_held_input(session)) return input_rejected(session);
    return {};
  }
  const Result<std::uint64_t, ClockError> now_ms = read_wall_clock(services.wall_clock);
  if (!now_ms) {
    // The message is spent: its sequence number is taken and the remote side
    // will not send it again. Had it let a key or button go, nothing else
    // would, so everything held goes up now.
    (void)release_held_input(session);
    return fail(command_error_for(now_ms.error()));
  }
  return apply_envelopes(slot, *envelopes, {whole_seconds(*now_ms), monotonic_now});
}

}  // namespace tandomar::native_host
