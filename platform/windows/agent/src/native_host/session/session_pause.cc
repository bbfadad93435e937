#include "native_host/session/session_pause.h"

namespace tandomar::native_host {

// The flag is written, and the indicator told, even when nothing changes.
void change_pause(ActiveSession& session, bool paused) {
  session.gate.paused = paused;
  if (paused) (void)release_held_input(session);
  session.indicator.show_paused(paused);
}

Result<void, CommandError> set_session_paused(SessionSlot& slot,
                                              std::optional<std::string_view> session_id,
                                              bool paused) {
  if (!slot) return fail(CommandError::NoActiveSession);
  if (session_id && *session_id != slot->session_id_text) {
    return fail(CommandError::PauseSessionMismatch);
  }
  if (slot->gate.state != GateState::Active) return fail(CommandError::PauseStateUnchangeable);
  change_pause(*slot, paused);
  return {};
}

void pause_after_input_failure(ActiveSession& session) {
  (void)release_held_input(session);
  if (session.gate.state == GateState::Active) session.gate.paused = true;
  session.indicator.show_paused(true);
}

}  // namespace tandomar::native_host
