/*
 * Builds the demo host configuration as ordered JSON, naming the demo extension as the only
 * allowed one, the demo device, and the service's single trusted ticket key. It writes this
 * through host_files, then echoes the path and text to standard output.
 */
#include "demo_peer/demo_device.h"

#include <iostream>

#include <nlohmann/json.hpp>

#include "host_files/host_files.h"

namespace tandomar::demo_peer {

std::string extension_origin() { return std::string("chrome-extension://") + EXTENSION_ID; }

void write_demo_configuration(const std::filesystem::path& local_app_data,
                              const native_protocol::TrustedTicketKey& service_key) {
  const nlohmann::ordered_json config = {
      {"allowedExtensionIds", {EXTENSION_ID}},
      {"targetDeviceId", DEVICE_ID},
      {"targetIdentityFingerprint", DEVICE_FINGERPRINT},
      {"deviceName", "Demo workstation"},
      {"trustedTicketKeys",
       {{{"keyId", service_key.key_id}, {"publicKey", service_key.public_key}}}}};
  // The text is indented by two and ends with a newline, and the same text is both written and
  // printed.
  const std::string text = config.dump(2) + "\n";
  const std::filesystem::path path = host_files::write_host_config(local_app_data, text);
  std::cout << "Configuration in " << path.string() << ":\n" << text << "\n";
}

}  // namespace tandomar::demo_peer
