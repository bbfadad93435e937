#include "support/host_fixtures.h"

#include <gtest/gtest.h>

#include "native_protocol/text_encodings.h"

namespace tandomar::testing {

std::string valid_config_json() {
  return std::string(R"({"allowedExtensionIds":[")") + std::string(EXTENSION_ID) +
         R"("],"targetDeviceId":")" + std::string(DEVICE_ID) +
         R"(","targetIdentityFingerprint":")" + std::string(DEVICE_FINGERPRINT) +
         R"(","deviceName":")" + std::string(DEVICE_NAME) + R"("})";
}

native_protocol::HostConfig valid_host_config() {
  return {{std::string(EXTENSION_ID)}, std::string(DEVICE_ID), std::string(DEVICE_FINGERPRINT),
          std::string(DEVICE_NAME)};
}

native_host::ActiveSession make_active_session(
    std::uint64_t lease_expiry_seconds, std::vector<native_protocol::PermissionName> permissions) {
  native_host::ActiveSession session;
  session.session_id = *native_protocol::parse_uuid_text(SESSION_ID);
  session.session_id_text = std::string(SESSION_ID);
  session.permissions = std::move(permissions);
  std::uint32_t permission_bits = 0;
  for (const auto permission : session.permissions) {
    permission_bits |= 1u << static_cast<unsigned>(permission);
  }
  native_host::GateRequest request;
  request.requester_name = "Remote helper";
  request.session_id = session.session_id;
  request.lease_expiry = lease_expiry_seconds;
  request.requested_permissions = permission_bits;
  EXPECT_TRUE(native_host::request_grant(session.gate, request));
  EXPECT_TRUE(native_host::accept_grant(session.gate, permission_bits, 0));
  return session;
}

}  // namespace tandomar::testing
