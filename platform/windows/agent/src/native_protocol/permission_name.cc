/*
 * Maps each PermissionName to its wire text and back through one table indexed by the enum's
 * value, so the table's order must follow the enum's numbering.
 */
#include "native_protocol/permission_name.h"

#include <array>

namespace tandomar::native_protocol {
namespace {

// Entry i is the wire name of the permission whose value is i, e.g. index 2 is "SEND_POINTER".
constexpr std::array<std::string_view, PERMISSION_NAME_COUNT> WIRE_NAMES = {
    "VIEW_SCREEN",     "RECEIVE_AUDIO",  "SEND_POINTER",    "SEND_KEYBOARD",
    "SEND_TOUCH",      "SEND_PEN",       "SEND_GAMEPAD",    "READ_CLIPBOARD",
    "WRITE_CLIPBOARD", "SEND_FILE",      "RECEIVE_FILE",    "CREATE_VIRTUAL_DISPLAY",
    "SWITCH_MONITOR",  "REQUEST_REBOOT", "LOCAL_RECORDING", "REVERSE_SHARE",
};

}  // namespace

std::string_view permission_wire_name(PermissionName permission) {
  return WIRE_NAMES[static_cast<std::size_t>(permission)];
}

std::optional<PermissionName> permission_from_wire_name(std::string_view name) {
  for (std::size_t i = 0; i < WIRE_NAMES.size(); ++i) {
    // A table position is the enum's value.
    if (WIRE_NAMES[i] == name) return static_cast<PermissionName>(i);
  }
  // Reached by any name not in the table, including one that differs only in case.
  return std::nullopt;
}

}  // namespace tandomar::native_protocol
