/*
 * Gives each CommandError the fixed English sentence that answer_command puts into the outcome of
 * a failed response. The switch has one case per enumerator, and each case returns a string
 * literal, so the returned view stays valid for the whole run and callers may copy it into a
 * std::string. A value outside the enumerators, such as an integer cast to CommandError, falls
 * past the switch to the generic session-request sentence. A new enumerator needs its own case
 * here, or it too ends up with that generic sentence.
 */
#include "native_host/host_errors.h"

namespace tandomar::native_host {

std::string_view command_error_text(CommandError error) {
  // clang-format off
  switch (error) {
    // answer_command sets this text itself when the host state refuses the identifier, before any
    // dispatch; it is the only error it sets without calling dispatch_command.
    case CommandError::RequestIdInvalidOrReplayed:
      return "The request identifier is invalid or replayed.";
    // Clock faults get two sentences: one for a clock whose reading is invalid and one for a
    // reading outside its bound.
    case CommandError::ClockInvalid: return "The Windows system clock is invalid.";
    case CommandError::ClockOutOfBound: return "The Windows system clock is outside its bound.";
    case CommandError::SessionRequestInvalid:
      return "The native session request is invalid or expired.";
    case CommandError::TicketOrKeyInvalid:
      return "The signed session ticket or verification key is invalid or expired.";
    case CommandError::PermissionsMismatch:
      return "The page permissions do not match the signed ticket.";
    case CommandError::LocalUserRejected: return "The local user rejected the session request.";
    case CommandError::GateRejectedRequest:
      return "The session request was rejected by the local gate.";
    case CommandError::GrantExpiredBeforeAcceptance:
      return "The session grant expired before local acceptance.";
    case CommandError::DisplayEnumerationFailed: return "Windows display enumeration failed.";
    case CommandError::NoPrimaryDisplay:
      return "No Windows primary display is available for bounded input mapping.";
    case CommandError::InputAdapterStartFailed:
      return "The Windows input adapter could not start safely.";
    case CommandError::IndicatorOrShortcutStartFailed:
      return "The visible session indicator or emergency shortcut could not start.";
    case CommandError::IndicatorThreadStartFailed:
      return "The visible session indicator could not start.";
    case CommandError::SessionGateUnavailable: return "The active session gate is unavailable.";
    // The refresh sentences tell a different requester, which must stop the active session first,
    // apart from a rejected request, a rejected grant and a refresh ticket already used.
    case CommandError::RefreshDifferentRequester:
      return "Stop the active session before accepting a different requester or grant.";
    case CommandError::RefreshRequestRejected: return "The refreshed session request was rejected.";
    case CommandError::RefreshGrantRejected: return "The refreshed session grant was rejected.";
    case CommandError::RefreshTicketAlreadyUsed:
      return "The session refresh ticket was already used by the companion.";
    case CommandError::NoActiveSession: return "No locally approved session is active.";
    case CommandError::PauseSessionMismatch:
      return "The pause request does not match the active session.";
    case CommandError::PauseStateUnchangeable: return "The local pause state could not be changed.";
    // The stop route returns this when a stop names a session other than the active one; with no
    // session active, a stop is never refused.
    case CommandError::StopSessionMismatch:
      return "The stop request does not match the active session.";
    case CommandError::ControlMessageInvalid: return "The control message is invalid.";
    case CommandError::ControlMessageTooLarge: return "The control message exceeds its size limit.";
    case CommandError::ControlSessionMismatch:
      return "The control message does not match the active session.";
    case CommandError::ControlRateLimited: return "The native control rate limit was reached.";
    case CommandError::ControlEventInvalid:
      return "The control event is invalid, unsupported, or replayed.";
    // The text tells the caller that the rejection had effects of its own: input was paused and
    // released, not merely refused.
    case CommandError::InputRejectedAndPaused:
      return "Windows rejected the input event; input was paused and released.";
    case CommandError::LocalInputHasPriority:
      return "Local input has priority; remote input was held back.";
    case CommandError::NotificationInvalid:
      return "The incoming session notification is invalid or expired.";
    // The notification sentences follow the steps of a write, from the local application data
    // folder through the path and directory to encoding, size and the write itself.
    case CommandError::NotificationLocalAppDataUnavailable:
      return "LOCALAPPDATA is unavailable for the session notification.";
    case CommandError::NotificationPathInvalid: return "The session notification path is invalid.";
    case CommandError::NotificationDirectoryUnavailable:
      return "The session notification directory is unavailable.";
    case CommandError::NotificationEncodingFailed:
      return "The session notification could not be encoded.";
    case CommandError::NotificationTooLarge:
      return "The session notification exceeded its size limit.";
    case CommandError::NotificationWriteFailed:
      return "The session notification could not be written.";
  }
  // clang-format on
  return "The native session request is invalid or expired.";
}

}  // namespace tandomar::native_host
