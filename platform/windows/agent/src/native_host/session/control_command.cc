#include "native_host/session/control_command.h"

#include "native_protocol/message_encoder.h"

namespace tandomar::native_host {

Result<void, CommandError> handle_control_command(SessionSlot& slot,
                                                  const native_protocol::ControlCommand& command) {
  // The size is measured on a canonical re-encoding, not on the frame, so
  // that white space or escapes in the frame change nothing.
  const Result<std::string, native_protocol::EncodeError> encoded =
      native_protocol::encode_control_message(command.control);
  if (!encoded) return fail(CommandError::ControlMessageInvalid);
  if (encoded->size() > MAX_CONTROL_MESSAGE_BYTES) {
    return fail(CommandError::ControlMessageTooLarge);
  }
  if (!slot) return fail(CommandError::NoActiveSession);
  if (command.session_id != slot->session_id_text) {
    return fail(CommandError::ControlSessionMismatch);
  }
  // This host has no input translation yet: refuse every event rather than
  // report input that never happened.
  return fail(CommandError::ControlEventInvalid);
}

}  // namespace tandomar::native_host
