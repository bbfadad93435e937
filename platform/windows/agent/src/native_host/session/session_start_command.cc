#include "native_host/session/session_start_command.h"

#include "common/time_units.h"
#include "native_host/session/session_start.h"
#include "native_host/trusted_ticket_keys.h"
#include "native_host/wall_clock.h"
#include "session_ticket/session_request.h"

namespace tandomar::native_host {
namespace {

using session_ticket::SessionRequestRejection;

CommandError command_error_for(SessionRequestRejection rejection) {
  switch (rejection) {
    case SessionRequestRejection::RequestInvalid:
      return CommandError::SessionRequestInvalid;
    case SessionRequestRejection::TicketInvalid:
    case SessionRequestRejection::KeyInvalid:
      return CommandError::TicketOrKeyInvalid;
    case SessionRequestRejection::PermissionsMismatch:
      return CommandError::PermissionsMismatch;
  }
  return CommandError::TicketOrKeyInvalid;
}

}  // namespace

Result<void, CommandError> handle_session_start(
    HostState& state, const CommandServices& services,
    const native_protocol::SessionStartCommand& command) {
  // Read again rather than reusing the dispatcher's reading: the ticket's
  // time checks and a refresh's lease check must see this one instant.
  const Result<std::uint64_t, ClockError> now_ms = read_wall_clock(services.process.wall_clock);
  if (!now_ms) return fail(command_error_for(now_ms.error()));
  // A pinned installation looks at nothing a key it does not trust signed.
  const auto& trusted = state.validated.trusted_ticket_keys;
  if (trusted && !is_trusted_ticket_key(*trusted, command.ticket_key)) {
    return fail(CommandError::TicketOrKeyInvalid);
  }
  const auto verified =
      session_ticket::verify_session_request(command, state.validated.target_device_id,
                                             state.validated.target_identity_fingerprint, *now_ms);
  if (!verified) return fail(command_error_for(verified.error()));
  return start_session(state.session, *verified,
                       {services.desktop, services.process.threads, services.process.wall_clock,
                        services.indicator_events},
                       whole_seconds(*now_ms));
}

}  // namespace tandomar::native_host
