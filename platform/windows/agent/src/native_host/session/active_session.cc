#include "native_host/session/active_session.h"

namespace tandomar::native_host {

void end_session(SessionSlot& slot) {
  if (!slot) return;
  ActiveSession session = std::move(*slot);
  slot.reset();
  end_gate(session.gate, GateEndReason::Stopped);
}

void check_lease(SessionSlot& slot, std::uint64_t now_seconds) {
  if (slot && slot->gate.grant && now_seconds >= slot->gate.grant->lease_expiry) {
    end_session(slot);
  }
}

}  // namespace tandomar::native_host
