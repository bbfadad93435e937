/*
 * Starts or refreshes the host's one session from a verified request. start_session hands an
 * occupied slot to refresh_session. Otherwise start_first_session finds the primary display,
 * builds the consent text from the permissions and the input mapping, and asks the local user.
 * Only after a Yes does it read the wall clock again, open the gate, start the input adapter and
 * then the visible indicator. The slot is filled only at the very end, so every early return
 * leaves it empty.
 */
#include "native_host/session/session_start.h"

#include <optional>
#include <string>
#include <utility>

#include "common/time_units.h"
#include "input/display_enumeration.h"
#include "native_host/session/local_consent.h"
#include "native_host/session/session_refresh.h"
#include "native_host/wall_clock.h"

namespace tandomar::native_host {
namespace {

using session_ticket::VerifiedSessionRequest;

// Runs even for a request without input: no session starts without a
// primary display to bound input to.
Result<input::DisplayRecord, CommandError> primary_display(os::DisplayApi& displays) {
  const auto enumerated = input::enumerate_displays(displays);
  // A failed enumeration and an enumeration with no primary display are reported as distinct
  // errors.
  if (!enumerated) return fail(CommandError::DisplayEnumerationFailed);
  std::optional<input::DisplayRecord> primary = input::find_primary_display(*enumerated);
  if (!primary) return fail(CommandError::NoPrimaryDisplay);
  return std::move(*primary);
}

// Opens the gate once the local user said Yes. The lease is held against a
// clock read after the answer: one that ran out while the dialog was open
// must not start a session that is already over.
Result<SessionGate, CommandError> open_gate_after_yes(const VerifiedSessionRequest& request,
                                                      os::WallClock& wall_clock) {
  // This reading is taken after the dialog closes, not the caller's verification time, so time
  // spent waiting on the local user counts against the lease.
  const Result<std::uint64_t, ClockError> now_ms = read_wall_clock(wall_clock);
  if (!now_ms) return fail(command_error_for(now_ms.error()));
  Result<SessionGate, GateRejection> gate =
      open_gate(gate_request_for(request), whole_seconds(*now_ms));
  if (!gate) {
    // Expiry is singled out so the caller learns that the lease ran out before acceptance; every
    // other gate rejection maps to GateRejectedRequest.
    return fail(gate.error() == GateRejection::Expired ? CommandError::GrantExpiredBeforeAcceptance
                                                       : CommandError::GateRejectedRequest);
  }
  return std::move(gate).value();
}

Result<void, CommandError> start_first_session(SessionSlot& slot,
                                               const VerifiedSessionRequest& request,
                                               const SessionStartServices& services) {
  // The same grants text goes to the consent dialog and to the indicator, so the user sees the
  // same wording in both.
  const std::string grants = permissions_text(request.permissions);
  Result<input::DisplayRecord, CommandError> primary = primary_display(services.desktop.displays);
  if (!primary) return fail(primary.error());
  const std::string mapping = input::input_mapping_text(request.permissions, *primary);
  const std::string consent_text =
      format_consent_text({request.requester_name, request.requester_identity_fingerprint_text,
                           grants, mapping, request.lease_expires_at_s});
  // The dialog is shown before any gate, adapter or window exists, so a No returns with nothing to
  // undo.
  if (!ask_local_consent(services.desktop.consent, consent_text)) {
    return fail(CommandError::LocalUserRejected);
  }
  Result<SessionGate, CommandError> gate = open_gate_after_yes(request, services.wall_clock);
  if (!gate) return fail(gate.error());
  // The adapter is bound to the same primary display whose mapping text the user just agreed to.
  Result<input::InputAdapter, input::AdapterStartError> adapter =
      input::start_input_adapter(*primary, services.desktop.input);
  if (!adapter) return fail(CommandError::InputAdapterStartFailed);
  // On failure the adapter goes with this frame; it has sent nothing yet.
  const Result<os::WindowHandle, CommandError> window =
      start_visible_indicator(services.threads, services.desktop.indicators, request.requester_name,
                              grants, request.lease_expires_at_s, services.indicator_events);
  if (!window) return fail(window.error());
  // Emplacing last means a failure in any earlier step leaves the slot empty. The session starts
  // with no local hold and with empty rate, control and local input state.
  slot.emplace(ActiveSession{.gate = std::move(gate).value(),
                             .input_adapter = std::move(adapter).value(),
                             .control_rate_window = {},
                             .session_id = request.session_id,
                             .ticket_digest = request.ticket_digest,
                             .session_id_text = request.session_id_text,
                             .display_id = request.display_id,
                             .permissions = request.permissions,
                             .control_state = {},
                             .indicator = SessionIndicator(services.desktop.indicators, *window),
                             .local_hold = false,
                             .local_input = {}});
  return {};
}

}  // namespace

Result<void, CommandError> start_session(SessionSlot& slot, const VerifiedSessionRequest& request,
                                         const SessionStartServices& services,
                                         std::uint64_t now_seconds) {
  // A running session is never replaced here: a second start can only refresh it, checked against
  // the caller's verification time.
  if (slot) return refresh_session(*slot, request, now_seconds);
  return start_first_session(slot, request, services);
}

}  // namespace tandomar::native_host
