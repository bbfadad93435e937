/*
 * Keeps two separate pause sources, the remote pause on the session's gate and the local user's
 * hold on the session, and derives one paused state from them. Each setter writes its flag, lets
 * go of held input when pausing, and then calls show_pause, so the indicator always shows what
 * input_paused reports. A remote resume cannot lift a local hold, and a pause after an input
 * failure sets the gate flag only while the gate is Active.
 */
#include "native_host/session/session_pause.h"

namespace tandomar::native_host {

bool input_paused(const ActiveSession& session) {
  // Either source alone pauses: lifting one leaves the other in force.
  return session.gate.paused || session.local_hold;
}

void show_pause(ActiveSession& session) { session.indicator.show_paused(input_paused(session)); }

void set_local_hold(ActiveSession& session, bool held) {
  session.local_hold = held;
  // The result of letting go of held input is discarded, so the hold and the indicator update go
  // ahead regardless.
  if (held) (void)release_held_input(session);
  show_pause(session);
}

// The flag is written, and the indicator told, even when nothing changes.
Result<void, CommandError> set_remote_pause(ActiveSession& session, bool paused) {
  if (session.gate.state != GateState::Active) return fail(CommandError::PauseStateUnchangeable);
  // The refusal comes before any write, so a local hold can never be lifted from the remote side.
  if (!paused && session.local_hold) return fail(CommandError::PauseStateUnchangeable);
  session.gate.paused = paused;
  if (paused) (void)release_held_input(session);
  show_pause(session);
  return {};
}

Result<void, CommandError> set_session_paused(SessionSlot& slot,
                                              std::optional<std::string_view> session_id,
                                              bool paused) {
  if (!slot) return fail(CommandError::NoActiveSession);
  if (session_id && *session_id != slot->session_id_text) {
    return fail(CommandError::PauseSessionMismatch);
  }
  return set_remote_pause(*slot, paused);
}

void pause_after_input_failure(ActiveSession& session) {
  (void)release_held_input(session);
  // Held input is let go whatever the gate's state, but the flag is set only on an Active gate;
  // the indicator is still told input_paused either way.
  if (session.gate.state == GateState::Active) session.gate.paused = true;
  show_pause(session);
}

}  // namespace tandomar::native_host
