#ifndef TANDOMAR_NATIVE_HOST_SESSION_CONTROL_COMMAND_H_
#define TANDOMAR_NATIVE_HOST_SESSION_CONTROL_COMMAND_H_

#include <cstddef>

#include "common/result.h"
#include "native_host/host_errors.h"
#include "native_host/session/active_session.h"
#include "native_protocol/messages.h"
#include "os/process_services.h"

namespace tandomar::native_host {

// The largest control event accepted, measured as its compact re-encoding.
inline constexpr std::size_t MAX_CONTROL_MESSAGE_BYTES = 2048;

// The "control" command: one control event for the active session, checked
// for size, session, rate and sequence, turned into input events and
// applied. Once input has started to flow, any failure leaves the session
// paused with everything released.
Result<void, CommandError> handle_control_command(SessionSlot& slot,
                                                  const native_protocol::ControlCommand& command,
                                                  os::ProcessServices& services);

}  // namespace tandomar::native_host

#endif  // TANDOMAR_NATIVE_HOST_SESSION_CONTROL_COMMAND_H_
