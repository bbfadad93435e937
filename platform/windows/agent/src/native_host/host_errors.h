#ifndef TANDOMAR_NATIVE_HOST_HOST_ERRORS_H_
#define TANDOMAR_NATIVE_HOST_HOST_ERRORS_H_

#include <cstdint>
#include <string_view>

// Every outcome the host can report. A FatalError ends the process with exit
// status 1 and is never written anywhere; a CommandError is answered with
// its fixed sentence and the host goes on serving.
namespace tandomar::native_host {

// Fatal errors are never written, so their texts live here only as the
// meaning of each kind.
enum class FatalError : std::uint8_t {
  LocalAppDataUnavailable,        // "LOCALAPPDATA is unavailable"
  OperatingSystem,                // reading the configuration or writing a reply failed
  ConfigurationSizeInvalid,       // "native host configuration size is invalid"
  ConfigurationSchemaInvalid,     // "native host configuration schema is invalid"
  ConfigurationValidationFailed,  // "native host configuration validation failed"
  CallerOriginMissing,            // "native host caller origin is missing"
  CallerOriginNotAllowed,         // "native host caller origin is not allowed"
  HandshakeSequenceFailed,        // "native handshake sequence failed"
  FreshnessHelloFailed,           // "native freshness hello failed"
  RandomGenerationFailed,         // "Windows random generation failed"
  ResponseSerializationFailed,    // "native response serialization failed"
  ResponseSizeInvalid,            // "native response size is invalid"
};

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
  LocalInputHasPriority,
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

#endif  // TANDOMAR_NATIVE_HOST_HOST_ERRORS_H_
