#include "native_host/session/local_events.h"

#include "native_host/session/session_pause.h"

namespace tandomar::native_host {

void apply_indicator_event(SessionSlot& slot, IndicatorEvent event,
                           std::chrono::nanoseconds monotonic_now) {
  if (!slot) return;
  ActiveSession& session = *slot;
  switch (event) {
    case IndicatorEvent::Stop:
      end_session(slot);
      break;
    case IndicatorEvent::Pause:
    case IndicatorEvent::Resume:
      if (session.gate.state == GateState::Active) {
        set_local_hold(session, event == IndicatorEvent::Pause);
      }
      break;
    case IndicatorEvent::LocalInput:
      if (session.local_input.note_local_input(monotonic_now)) {
        (void)release_held_input(session);
      }
      break;
  }
}

void end_session_without_indicator(SessionSlot& slot) {
  if (slot && !slot->indicator.is_shown()) end_session(slot);
}

}  // namespace tandomar::native_host
