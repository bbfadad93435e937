#include "native_host/session/indicator_events.h"

#include "native_host/session/session_pause.h"

namespace tandomar::native_host {

void apply_indicator_event(SessionSlot& slot, IndicatorEvent event) {
  if (event == IndicatorEvent::Stop) {
    end_session(slot);
  } else if (event != IndicatorEvent::LocalInput && slot && slot->gate.state == GateState::Active) {
    change_pause(*slot, event == IndicatorEvent::Pause);
  }
}

}  // namespace tandomar::native_host
