#ifndef TANDOMAR_NATIVE_HOST_COMMAND_DISPATCH_H_
#define TANDOMAR_NATIVE_HOST_COMMAND_DISPATCH_H_

#include "common/result.h"
#include "native_host/command_services.h"
#include "native_host/host_errors.h"
#include "native_host/host_state.h"
#include "native_protocol/messages.h"

namespace tandomar::native_host {

// Reads the clock, ends an expired session and routes the command.
Result<void, CommandError> dispatch_command(const native_protocol::NativeCommand& command,
                                            HostState& state, const CommandServices& services);

// The whole path of one command after the handshake checks: the request
// identifier check, dispatch, and the one response that answers it.
native_protocol::NativeResponse answer_command(const native_protocol::CommandMessage& message,
                                               HostState& state, const CommandServices& services);

}  // namespace tandomar::native_host

#endif  // TANDOMAR_NATIVE_HOST_COMMAND_DISPATCH_H_
