#ifndef TANDOMAR_TESTS_SUPPORT_HOST_FIXTURES_H_
#define TANDOMAR_TESTS_SUPPORT_HOST_FIXTURES_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "native_host/session/active_session.h"
#include "native_protocol/messages.h"
#include "support/fake_desktop.h"

// Known-good values shared by the host's tests.
namespace tandomar::testing {

inline constexpr std::string_view EXTENSION_ID = "abcdefghijklmnopabcdefghijklmnop";
inline constexpr std::string_view CALLER_ORIGIN =
    "chrome-extension://abcdefghijklmnopabcdefghijklmnop/";
inline constexpr std::string_view DEVICE_ID = "6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b";
// 32 bytes 0x01..0x20 in base64url.
inline constexpr std::string_view DEVICE_FINGERPRINT =
    "AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0eHyA";
inline constexpr std::string_view DEVICE_NAME = "Front desk PC";
inline constexpr std::string_view SESSION_ID = "0d9f8e7c-6b5a-4c3d-9e2f-1a0b9c8d7e6f";

// The configuration above as the file holds it.
std::string valid_config_json();
// The same configuration allowing extension `extension_id` only.
std::string config_json_allowing(std::string_view extension_id);
native_protocol::HostConfig valid_host_config();
// valid_config_json() with a "trustedTicketKeys" member of this JSON text.
std::string config_json_with_trusted_keys(std::string_view keys_json);

// The window handle of the sessions made below.
inline constexpr os::WindowHandle SESSION_INDICATOR{0x5E55};

// A session whose gate holds a grant, as session start leaves it, with its
// input and indicator on `desktop`.
native_host::ActiveSession make_active_session(
    FakeDesktop& desktop, std::uint64_t lease_expiry_seconds,
    std::vector<native_protocol::PermissionName> permissions = {
        native_protocol::PermissionName::ViewScreen, native_protocol::PermissionName::SendPointer});

}  // namespace tandomar::testing

#endif  // TANDOMAR_TESTS_SUPPORT_HOST_FIXTURES_H_
