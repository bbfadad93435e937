#ifndef TANDOMAR_NATIVE_PROTOCOL_PERMISSION_NAME_H_
#define TANDOMAR_NATIVE_PROTOCOL_PERMISSION_NAME_H_

#include <cstdint>
#include <optional>
#include <string_view>

namespace tandomar::native_protocol {

// A permission a session may hold. The value is also the bit position in
// every 32-bit permission set.
enum class PermissionName : std::uint8_t {
  ViewScreen = 0,
  ReceiveAudio = 1,
  SendPointer = 2,
  SendKeyboard = 3,
  SendTouch = 4,
  SendPen = 5,
  SendGamepad = 6,
  ReadClipboard = 7,
  WriteClipboard = 8,
  SendFile = 9,
  ReceiveFile = 10,
  CreateVirtualDisplay = 11,
  SwitchMonitor = 12,
  RequestReboot = 13,
  LocalRecording = 14,
  ReverseShare = 15,
};

inline constexpr int PERMISSION_NAME_COUNT = 16;

// The wire name, e.g. "SEND_POINTER".
std::string_view permission_wire_name(PermissionName permission);
// The permission with exactly this wire name (case-sensitive), if any.
std::optional<PermissionName> permission_from_wire_name(std::string_view name);

}  // namespace tandomar::native_protocol

#endif  // TANDOMAR_NATIVE_PROTOCOL_PERMISSION_NAME_H_
