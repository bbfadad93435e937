#ifndef TANDOMAR_NATIVE_PROTOCOL_MESSAGES_H_
#define TANDOMAR_NATIVE_PROTOCOL_MESSAGES_H_

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "native_protocol/permission_name.h"

// The JSON shapes exchanged with the browser extension and the shape of the
// host configuration file. Field names follow the wire members in
// lower_snake_case; every member is required on input.
namespace tandomar::native_protocol {

inline constexpr std::uint32_t NATIVE_PROTOCOL_VERSION = 1;

// ---- Control events, carried by the "control" command -------------------

struct PointerControl {
  std::uint32_t v = 0;
  std::uint32_t seq = 0;
  float x = 0;
  float y = 0;
  std::uint8_t buttons = 0;
};

struct ScrollControl {
  std::uint32_t v = 0;
  std::uint32_t seq = 0;
  std::int32_t horizontal = 0;
  std::int32_t vertical = 0;
};

struct KeyTransitionControl {
  std::uint32_t v = 0;
  std::uint32_t seq = 0;
  std::string code;
  bool down = false;
  std::uint8_t modifiers = 0;
};

struct PauseInputControl {
  std::uint32_t v = 0;
  std::uint32_t seq = 0;
  bool paused = false;
};

struct ReleaseAllControl {
  std::uint32_t v = 0;
  std::uint32_t seq = 0;
};

struct StopControl {
  std::uint32_t v = 0;
  std::uint32_t seq = 0;
};

using ControlMessage = std::variant<PointerControl, ScrollControl, KeyTransitionControl,
                                    PauseInputControl, ReleaseAllControl, StopControl>;

// ---- Commands, carried by the "command" message -------------------------

struct TicketKeyMetadata {
  std::string key_id;
  std::string algorithm;
  std::string public_key;
  std::string encoding;
};

struct StatusCommand {};
struct DiagnosticsCommand {};
struct PauseCommand {
  bool paused = false;
};
struct StopCommand {};
struct SessionStartCommand {
  std::string session_id;
  std::string requester_name;
  std::vector<PermissionName> permissions;
  std::uint64_t lease_expires_at = 0;  // Unix milliseconds.
  std::string signed_ticket;
  TicketKeyMetadata ticket_key;
};
struct ControlCommand {
  std::string session_id;
  ControlMessage control;
};
struct SessionPauseCommand {
  std::string session_id;
  bool paused = false;
};
struct SessionStopCommand {
  std::string session_id;
};
struct SessionNotificationCommand {
  std::string session_id;
  std::string requester_name;
  std::uint64_t expires_at = 0;  // Unix milliseconds.
};

// The variant order is the order in which commands are routed.
using NativeCommand = std::variant<StatusCommand, DiagnosticsCommand, PauseCommand, StopCommand,
                                   SessionStartCommand, ControlCommand, SessionPauseCommand,
                                   SessionStopCommand, SessionNotificationCommand>;

// ---- Incoming messages: the top-level value of every frame --------------

struct HelloMessage {
  std::uint32_t v = 0;
  std::string request_id;
  std::string extension_origin;
  std::string trusted_web_origin;
  std::string extension_challenge;
};

struct ChallengeAckMessage {
  std::uint32_t v = 0;
  std::string request_id;
  std::string agent_challenge;
};

struct CommandMessage {
  std::uint32_t v = 0;
  std::string request_id;
  std::string agent_challenge;
  NativeCommand command;
};

using IncomingMessage = std::variant<HelloMessage, ChallengeAckMessage, CommandMessage>;

// ---- The host configuration file ----------------------------------------

// One of the web service's ticket-signing keys that this installation
// trusts, in the same text forms as a session-start's ticketKey.
struct TrustedTicketKey {
  std::string key_id;
  std::string public_key;

  bool operator==(const TrustedTicketKey&) const = default;
};

struct HostConfig {
  std::vector<std::string> allowed_extension_ids;
  std::string target_device_id;
  std::string target_identity_fingerprint;
  std::string device_name;
  // Absent unless the installation pins the service's keys.
  std::optional<std::vector<TrustedTicketKey>> trusted_ticket_keys;
};

// ---- Outgoing messages --------------------------------------------------

struct HelloAckMessage {
  std::string request_id;
  std::string extension_challenge;
  std::string agent_challenge;
  std::string origin;
};

struct ReadyMessage {
  std::string request_id;
  std::string agent_challenge;
};

struct DeviceEntry {
  std::string id;
  std::string name;
};

struct NativeCommandStatus {
  bool connected = false;
  bool paused = false;
  std::string agent_version;
  std::string device_name;
  std::optional<std::string> active_session_id;
  std::optional<std::string> active_site;
  std::optional<std::string> session_mode;
  std::vector<PermissionName> granted_permissions;
  std::vector<DeviceEntry> devices;
};

// The reply to a command: "ok" true with the status, or "ok" false with one
// fixed sentence.
struct NativeResponse {
  std::string request_id;
  std::variant<NativeCommandStatus, std::string> outcome;
};

using OutgoingMessage = std::variant<HelloAckMessage, ReadyMessage, NativeResponse>;

}  // namespace tandomar::native_protocol

#endif  // TANDOMAR_NATIVE_PROTOCOL_MESSAGES_H_
