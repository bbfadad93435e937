#include "native_host/session/session_pause.h"

namespace tandomar::native_host {
namespace {

// The flag is written even when it does not change.
void change_pause(ActiveSession& session, bool paused) { session.gate.paused = paused; }

}  // namespace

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

void apply_local_pause(SessionSlot& slot, bool paused) {
  if (slot && slot->gate.state == GateState::Active) change_pause(*slot, paused);
}

}  // namespace tandomar::native_host
