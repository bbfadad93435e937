/*
 * Builds the status snapshot from the host state. Device identity comes from the configuration on
 * every call, while the session fields are filled only when a session is running.
 */
#include "native_host/host_status.h"

#include <algorithm>

#include "native_host/session/session_pause.h"
#include "native_host/trusted_web_origin.h"

namespace tandomar::native_host {

native_protocol::NativeCommandStatus build_status(const HostState& state) {
  using native_protocol::PermissionName;
  native_protocol::NativeCommandStatus status;
  status.agent_version = std::string(AGENT_VERSION);
  status.device_name = state.config.device_name;
  status.devices.push_back({state.config.target_device_id, state.config.device_name});
  // With no session, connected, paused and the session fields keep the defaults of
  // NativeCommandStatus.
  if (!state.session) return status;

  const ActiveSession& session = *state.session;
  status.connected = true;
  status.paused = input_paused(session);
  status.active_session_id = session.session_id_text;
  status.active_site = std::string(TRUSTED_WEB_ORIGIN);
  status.granted_permissions = session.permissions;
  // The mode is "control" when SendPointer or SendKeyboard is granted, and "view" otherwise.
  const bool controls_input =
      std::any_of(session.permissions.begin(), session.permissions.end(), [](PermissionName p) {
        return p == PermissionName::SendPointer || p == PermissionName::SendKeyboard;
      });
  status.session_mode = controls_input ? "control" : "view";
  return status;
}

}  // namespace tandomar::native_host
