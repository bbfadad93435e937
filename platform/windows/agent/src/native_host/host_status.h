#ifndef TANDOMAR_NATIVE_HOST_HOST_STATUS_H_
#define TANDOMAR_NATIVE_HOST_HOST_STATUS_H_

#include <string_view>

#include "native_host/host_state.h"
#include "native_protocol/messages.h"

namespace tandomar::native_host {

inline constexpr std::string_view AGENT_VERSION = "1.0.0";

// The snapshot that answers every successful command.
native_protocol::NativeCommandStatus build_status(const HostState& state);

}  // namespace tandomar::native_host

#endif  // TANDOMAR_NATIVE_HOST_HOST_STATUS_H_
