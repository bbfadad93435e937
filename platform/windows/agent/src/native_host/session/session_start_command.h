#ifndef TANDOMAR_NATIVE_HOST_SESSION_SESSION_START_COMMAND_H_
#define TANDOMAR_NATIVE_HOST_SESSION_SESSION_START_COMMAND_H_

#include <cstdint>

#include "common/result.h"
#include "native_host/host_state.h"
#include "native_host/message_catalogue.h"
#include "native_protocol/messages.h"
#include "os/process_services.h"

namespace tandomar::native_host {

// Handles session-start: verifies the signed ticket against the request,
// this device's configuration and the clock, then starts the session.
Result<void, CommandError> handle_session_start(HostState& state, os::ProcessServices& services,
                                                const native_protocol::SessionStartCommand& command);

}  // namespace tandomar::native_host

#endif  // TANDOMAR_NATIVE_HOST_SESSION_SESSION_START_COMMAND_H_
