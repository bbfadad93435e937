#include "native_host/session/apply_input_envelope.h"

#include <variant>

#include "input/input_envelope_validation.h"
#include "input/replay_window.h"

namespace tandomar::native_host {
namespace {

// The remote side pauses or resumes. The indicator is told whenever the
// flag changes, so that it never says "paused" while input flows.
ApplyOutcome apply_remote_pause(ActiveSession& session, bool paused) {
  const bool changed = session.gate.paused != paused;
  session.gate.paused = paused;
  if (changed) session.indicator.show_paused(paused);
  return paused ? ApplyOutcome::AppliedNeedsRelease : ApplyOutcome::NoOp;
}

Result<ApplyOutcome, ApplyFailed> apply_event(ActiveSession& session,
                                              const input::InputEvent& event) {
  if (const auto* pause = std::get_if<input::PauseInput>(&event)) {
    return apply_remote_pause(session, pause->paused);
  }
  if (std::holds_alternative<input::Stop>(event)) {
    end_gate(session.gate, GateEndReason::RemoteStop);
    return ApplyOutcome::StopSession;
  }
  if (session.gate.paused) return fail(ApplyFailed{});
  if (!session.input_adapter.apply_input_event(event)) return fail(ApplyFailed{});
  return ApplyOutcome::Applied;
}

}  // namespace

Result<ApplyOutcome, ApplyFailed> apply_input_envelope(ActiveSession& session,
                                                       const input::InputEnvelope& envelope,
                                                       std::uint64_t now_seconds) {
  SessionGate& gate = session.gate;
  if (gate.state != GateState::Active || !gate.grant) return fail(ApplyFailed{});
  if (now_seconds >= gate.grant->lease_expiry) {
    // The gate ends here; the record stays until a stop takes it out.
    end_gate(gate, GateEndReason::Expired);
    return fail(ApplyFailed{});
  }
  const SessionGrant& grant = *gate.grant;
  if (!input::validate_input_envelope(envelope, grant.session_id, grant.permission_epoch,
                                      grant.granted_permissions)) {
    return fail(ApplyFailed{});
  }
  if (!input::accept_event_sequence(gate.replay_window, envelope.event_sequence)) {
    return fail(ApplyFailed{});
  }
  return apply_event(session, envelope.event);
}

}  // namespace tandomar::native_host
