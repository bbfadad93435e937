/*
 * Builds the configuration texts and objects the host tests share, and an active session ready to
 * use. The JSON helpers join the constants into text directly. make_active_session opens a session
 * gate from a request, starts an input adapter for a single primary display on the fake desktop's
 * input, and assembles the session with an indicator on the fake desktop's indicator windows.
 */
#include "support/host_fixtures.h"

#include <gtest/gtest.h>

#include "native_protocol/text_encodings.h"

namespace tandomar::testing {

std::string config_json_allowing(std::string_view extension_id) {
  // Values are inserted as they stand, so they must hold no characters that need escaping in JSON.
  return std::string(R"({"allowedExtensionIds":[")") + std::string(extension_id) +
         R"("],"targetDeviceId":")" + std::string(DEVICE_ID) +
         R"(","targetIdentityFingerprint":")" + std::string(DEVICE_FINGERPRINT) +
         R"(","deviceName":")" + std::string(DEVICE_NAME) + R"("})";
}

std::string valid_config_json() { return config_json_allowing(EXTENSION_ID); }

std::string config_json_with_trusted_keys(std::string_view keys_json) {
  std::string text = valid_config_json();
  // The insertion goes before the last character, the closing brace, so the member ends up last in
  // the object.
  text.insert(text.size() - 1, R"(,"trustedTicketKeys":)" + std::string(keys_json));
  return text;
}

native_protocol::HostConfig valid_host_config() {
  // Holds the same allowed id, device id, fingerprint and name as valid_config_json(), with the
  // last member left empty.
  return {{std::string(EXTENSION_ID)},
          std::string(DEVICE_ID),
          std::string(DEVICE_FINGERPRINT),
          std::string(DEVICE_NAME),
          std::nullopt};
}

native_host::ActiveSession make_active_session(
    FakeDesktop& desktop, std::uint64_t lease_expiry_seconds,
    std::vector<native_protocol::PermissionName> permissions) {
  std::uint32_t permission_bits = 0;
  for (const auto permission : permissions) {
    // Each permission sets the bit at its enum value. A permission whose value is 3 sets 0x8.
    permission_bits |= 1u << static_cast<unsigned>(permission);
  }
  // SESSION_ID is a constant known to parse, so the result is dereferenced directly.
  const native_protocol::Uuid session_id = *native_protocol::parse_uuid_text(SESSION_ID);
  native_host::GateRequest request;
  request.requester_name = "Remote helper";
  request.session_id = session_id;
  request.lease_expiry = lease_expiry_seconds;
  request.requested_permissions = permission_bits;
  Result<native_host::SessionGate, native_host::GateRejection> gate =
      native_host::open_gate(request, 0);
  EXPECT_TRUE(gate);

  // A 1920x1080 primary display named by its device path.
  input::DisplayRecord display;
  display.name = display.device_name = "\\\\.\\DISPLAY1";
  display.friendly_name = std::string(PRIMARY_DISPLAY_NAME);
  display.width = 1920;
  display.height = 1080;
  display.primary = true;
  auto adapter = input::start_input_adapter(display, desktop.input);
  EXPECT_TRUE(adapter);
  // The session starts with control and local input states default-built and no local hold, and
  // its indicator is on SESSION_INDICATOR.
  return native_host::ActiveSession{
      .gate = std::move(gate).value(),
      .input_adapter = std::move(adapter).value(),
      .control_rate_window = {},
      .session_id = session_id,
      .ticket_digest = {},
      .session_id_text = std::string(SESSION_ID),
      .display_id = "primary",
      .permissions = std::move(permissions),
      .control_state = {},
      .indicator = native_host::SessionIndicator(desktop.indicators, SESSION_INDICATOR),
      .local_hold = false,
      .local_input = {}};
}

}  // namespace tandomar::testing
