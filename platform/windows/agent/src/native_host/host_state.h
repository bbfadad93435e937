#ifndef TANDOMAR_NATIVE_HOST_HOST_STATE_H_
#define TANDOMAR_NATIVE_HOST_HOST_STATE_H_

#include <string>

#include "native_host/host_config.h"
#include "native_host/request_id_window.h"
#include "native_host/session/active_session.h"
#include "native_protocol/messages.h"

namespace tandomar::native_host {

// Everything the host knows, owned by the main thread alone for the whole
// run and never shared with another thread.
struct HostState {
  SessionSlot session;
  native_protocol::HostConfig config;
  ValidatedHostConfig validated;
  // Exactly as written on the command line.
  std::string caller_origin;
  RequestIdWindow request_ids;
};

}  // namespace tandomar::native_host

#endif  // TANDOMAR_NATIVE_HOST_HOST_STATE_H_
