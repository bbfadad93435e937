#include "native_host/session/apply_input_envelope.h"

#include <variant>

#include "input/input_envelope_validation.h"
#include "input/replay_window.h"
#include "native_host/session/session_pause.h"

namespace tandomar::native_host {
namespace {

Result<ApplyOutcome, ApplyRefusal> apply_event(ActiveSession& session,
                                               const input::InputEvent& event,
                                               std::chrono::nanoseconds monotonic_now) {
  if (const auto* pause = std::get_if<input::PauseInput>(&event)) {
    if (!set_remote_pause(session, pause->paused)) return fail(ApplyRefusal::LocallyHeld);
    // set_remote_pause has let go of everything already.
    return ApplyOutcome::NoOp;
  }
  if (std::holds_alternative<input::Stop>(event)) {
    end_gate(session.gate, GateEndReason::RemoteStop);
    return ApplyOutcome::StopSession;
  }
  if (input_paused(session)) return fail(ApplyRefusal::Paused);
  if (session.local_input.holds_remote_input(monotonic_now)) {
    return fail(ApplyRefusal::LocalInputHasPriority);
  }
  if (!session.input_adapter.apply_input_event(event)) return fail(ApplyRefusal::WindowsRefused);
  return ApplyOutcome::Applied;
}

}  // namespace

Result<ApplyOutcome, ApplyRefusal> apply_input_envelope(ActiveSession& session,
                                                        const input::InputEnvelope& envelope,
                                                        ApplyTime now) {
  SessionGate& gate = session.gate;
  if (gate.state != GateState::Active || !gate.grant) return fail(ApplyRefusal::GateInactive);
  if (lease_has_passed(*gate.grant, now.wall_seconds)) {
    end_gate(gate, GateEndReason::Expired);
    return fail(ApplyRefusal::LeasePassed);
  }
  const SessionGrant& grant = *gate.grant;
  if (!input::validate_input_envelope(envelope, grant.session_id, grant.permission_epoch,
                                      grant.granted_permissions)) {
    return fail(ApplyRefusal::EnvelopeInvalid);
  }
  if (!input::accept_event_sequence(gate.replay_window, envelope.event_sequence)) {
    return fail(ApplyRefusal::Replayed);
  }
  return apply_event(session, envelope.event, now.monotonic);
}

}  // namespace tandomar::native_host
