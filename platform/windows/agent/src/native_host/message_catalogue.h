#ifndef TANDOMAR_NATIVE_HOST_MESSAGE_CATALOGUE_H_
#define TANDOMAR_NATIVE_HOST_MESSAGE_CATALOGUE_H_

#include <cstdint>
#include <string_view>

#include "os/os_error.h"

// Every outcome the host can report. A FatalError ends the process with exit
// status 1 and is never written anywhere; a CommandError is answered with
// its fixed sentence and the host goes on serving.
namespace tandomar::native_host {

enum class FatalErrorKind : std::uint8_t {
  LocalAppDataUnavailable,
  OperatingSystem,  // carries the operating-system error
  ConfigurationSizeInvalid,
  ConfigurationSchemaInvalid,
  ConfigurationValidationFailed,
  CallerOriginMissing,
  CallerOriginNotAllowed,
  FramingOrSchemaFailed,
  HandshakeSequenceFailed,
  FreshnessHelloFailed,
  RandomGenerationFailed,
  ResponseSerializationFailed,
  ResponseSizeInvalid,
};

struct FatalError {
  FatalErrorKind kind = FatalErrorKind::OperatingSystem;
  os::OsError os_error{};
};

inline FatalError fatal(FatalErrorKind kind) { return FatalError{kind, {}}; }
inline FatalError fatal_os_error(os::OsError error) {
  return FatalError{FatalErrorKind::OperatingSystem, error};
}

// The internal text of a fatal error, for tests and debugging only.
std::string_view fatal_error_text(FatalErrorKind kind);

enum class CommandError : std::uint8_t {
  RequestIdInvalidOrReplayed,
  ClockInvalid,
  ClockOutOfBound,
  SessionRequestInvalid,
  TicketOrKeyInvalid,
  PermissionsMismatch,
  LocalUserRejected,
  GateRejectedRequest,
  GrantExpiredBeforeAcceptance,
  DisplayEnumerationFailed,
  NoPrimaryDisplay,
  InputAdapterStartFailed,
  IndicatorOrShortcutStartFailed,
  IndicatorThreadStartFailed,
  SessionGateUnavailable,
  RefreshDifferentRequester,
  RefreshRequestRejected,
  RefreshGrantRejected,
  RefreshTicketAlreadyUsed,
  NoActiveSession,
  PauseSessionMismatch,
  PauseStateUnchangeable,
  StopSessionMismatch,
  ControlMessageInvalid,
  ControlMessageTooLarge,
  ControlSessionMismatch,
  ControlRateLimited,
  ControlEventInvalid,
  InputRejectedAndPaused,
  NotificationInvalid,
  NotificationLocalAppDataUnavailable,
  NotificationPathInvalid,
  NotificationDirectoryUnavailable,
  NotificationEncodingFailed,
  NotificationTooLarge,
  NotificationWriteFailed,
};

// The sentence that answers a failed command, byte for byte.
std::string_view command_error_text(CommandError error);

}  // namespace tandomar::native_host

#endif  // TANDOMAR_NATIVE_HOST_MESSAGE_CATALOGUE_H_
