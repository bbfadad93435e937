#include "native_host/session/active_session.h"

namespace tandomar::native_host {

Result<void, input::AdapterError> release_held_input(ActiveSession& session) {
  session.control_state.last_pointer_buttons = 0;
  return session.input_adapter.release_all_input();
}

void end_session(SessionSlot& slot) {
  if (!slot) return;
  ActiveSession session = std::move(*slot);
  slot.reset();
  end_gate(session.gate, GateEndReason::Stopped);
  (void)release_held_input(session);  // whatever stays held is tried again below
  session.indicator.close();
  // The adapter's own teardown runs as the record goes: one more release,
  // then the input layer lets go of any key still on its list.
}

void check_lease(SessionSlot& slot, std::uint64_t now_seconds) {
  if (slot && slot->gate.grant && lease_has_passed(*slot->gate.grant, now_seconds)) {
    end_session(slot);
  }
}

}  // namespace tandomar::native_host
