#ifndef TANDOMAR_NATIVE_HOST_SESSION_SESSION_START_COMMAND_H_
#define TANDOMAR_NATIVE_HOST_SESSION_SESSION_START_COMMAND_H_

#include "common/result.h"
#include "native_host/command_services.h"
#include "native_host/host_errors.h"
#include "native_host/host_state.h"
#include "native_protocol/messages.h"

namespace tandomar::native_host {

// Handles session-start: verifies the signed ticket against the request,
// this device's configuration and the clock, then starts the session, or
// refreshes the one that runs.
Result<void, CommandError> handle_session_start(
    HostState& state, const CommandServices& services,
    const native_protocol::SessionStartCommand& command);

}  // namespace tandomar::native_host

#endif  // TANDOMAR_NATIVE_HOST_SESSION_SESSION_START_COMMAND_H_
