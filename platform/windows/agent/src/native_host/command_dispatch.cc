/*
 * Turns one command message into one response. answer_command first refuses a request identifier
 * that the host state does not accept; otherwise dispatch_command reads the wall clock, has
 * check_lease end an expired session, and visits the command variant with Route, whose overloads
 * hand each command kind to a session or notification helper. A successful route is answered with
 * the status built from the whole host state, and a failure with the fixed text of its
 * CommandError. Every path answers with one response carrying the message's own request
 * identifier.
 */
#include "native_host/command_dispatch.h"

#include "common/time_units.h"
#include "native_host/host_status.h"
#include "native_host/session/control_command.h"
#include "native_host/session/session_pause.h"
#include "native_host/session/session_start_command.h"
#include "native_host/session_notification.h"
#include "native_host/wall_clock.h"

namespace tandomar::native_host {
namespace {

using namespace native_protocol;

// Everything a route needs: the host state and what lies outside it.
struct Route {
  HostState& state;
  const CommandServices& services;

  // Status and diagnostics change nothing here; their answer is the status that answer_command
  // builds after any successful route.
  Result<void, CommandError> operator()(const StatusCommand&) const { return {}; }
  Result<void, CommandError> operator()(const DiagnosticsCommand&) const { return {}; }

  // The older pause form names no session, so it passes nullopt where SessionPauseCommand passes
  // its session id.
  Result<void, CommandError> operator()(const PauseCommand& command) const {
    return set_session_paused(state.session, std::nullopt, command.paused);
  }

  Result<void, CommandError> operator()(const StopCommand&) const {
    end_session(state.session);
    return {};
  }

  Result<void, CommandError> operator()(const SessionStartCommand& command) const {
    return handle_session_start(state, services, command);
  }

  Result<void, CommandError> operator()(const ControlCommand& command) const {
    return handle_control_command(state.session, command, services.process);
  }

  Result<void, CommandError> operator()(const SessionPauseCommand& command) const {
    return set_session_paused(state.session, command.session_id, command.paused);
  }

  Result<void, CommandError> operator()(const SessionStopCommand& command) const {
    // A stop naming another session is refused and leaves that session running; with no session
    // active, any session id is accepted and the stop succeeds.
    if (state.session && command.session_id != state.session->session_id_text) {
      return fail(CommandError::StopSessionMismatch);
    }
    end_session(state.session);
    return {};
  }

  Result<void, CommandError> operator()(const SessionNotificationCommand& command) const {
    return write_session_notification(command, services.process.wall_clock,
                                      services.process.environment, services.process.files);
  }
};

}  // namespace

Result<void, CommandError> dispatch_command(const NativeCommand& command, HostState& state,
                                            const CommandServices& services) {
  // The clock is read before any command is routed, so a failed read refuses every command, a
  // status request included, and the lease is not checked; on success, the reading's whole seconds
  // decide whether the lease has run out.
  const Result<std::uint64_t, ClockError> now_ms = read_wall_clock(services.process.wall_clock);
  if (!now_ms) return fail(command_error_for(now_ms.error()));
  check_lease(state.session, whole_seconds(*now_ms));
  return std::visit(Route{state, services}, command);
}

NativeResponse answer_command(const CommandMessage& message, HostState& state,
                              const CommandServices& services) {
  NativeResponse response{message.request_id, {}};
  // The identifier is checked before dispatch, so a refused request never reaches the clock, the
  // lease check or any route, and the response still echoes the identifier it was sent with.
  if (!state.request_ids.accept(message.request_id)) {
    response.outcome = std::string(command_error_text(CommandError::RequestIdInvalidOrReplayed));
    return response;
  }
  const Result<void, CommandError> outcome = dispatch_command(message.command, state, services);
  if (outcome) {
    response.outcome = build_status(state);
  } else {
    response.outcome = std::string(command_error_text(outcome.error()));
  }
  return response;
}

}  // namespace tandomar::native_host
