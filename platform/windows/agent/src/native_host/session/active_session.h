#ifndef TANDOMAR_NATIVE_HOST_SESSION_ACTIVE_SESSION_H_
#define TANDOMAR_NATIVE_HOST_SESSION_ACTIVE_SESSION_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/byte_array.h"
#include "common/result.h"
#include "input/control_rate_window.h"
#include "input/control_translation.h"
#include "input/input_adapter.h"
#include "native_host/session/local_input_priority.h"
#include "native_host/session/session_gate.h"
#include "native_host/session/session_indicator.h"
#include "native_protocol/permission_name.h"
#include "native_protocol/text_encodings.h"

namespace tandomar::native_host {

// The one remote-control session this host serves, built whole when a
// session starts and only ever taken out whole by end_session. It owns the
// session's input and its indicator: dropping it lets go of every held key
// and button and closes the window.
struct ActiveSession {
  SessionGate gate;
  input::InputAdapter input_adapter;
  input::ControlRateWindow control_rate_window;
  native_protocol::Uuid session_id{};
  // SHA-256 of the ticket that created or last refreshed the grant.
  Bytes32 ticket_digest{};
  // Canonical text of session_id; session-scoped commands must repeat it
  // byte for byte.
  std::string session_id_text;
  std::string display_id;
  // The permissions of the session-start command, in the order given.
  std::vector<native_protocol::PermissionName> permissions;
  input::ControlState control_state;
  SessionIndicator indicator;
  // The local user's own pause, set and lifted only from the indicator. It
  // belongs to the session, not to the gate, so a refresh keeps it.
  bool local_hold = false;
  LocalInputPriority local_input;
};

// Empty is the only sign that no session exists.
using SessionSlot = std::optional<ActiveSession>;

// Lets go of every key and button the session holds down and forgets the
// pointer buttons the remote side last pressed, so that its next press is
// sent afresh. What could not be released stays held, for the next try.
Result<void, input::AdapterError> release_held_input(ActiveSession& session);

// Tears the session down: ends its gate, releases its input, closes its
// indicator and empties the slot. Nothing happens on an empty slot.
void end_session(SessionSlot& slot);

// Ends the session when its grant's lease has passed at `now_seconds`. A
// session whose gate holds no grant is left alone.
void check_lease(SessionSlot& slot, std::uint64_t now_seconds);

}  // namespace tandomar::native_host

#endif  // TANDOMAR_NATIVE_HOST_SESSION_ACTIVE_SESSION_H_
