#include "demo_peer/demo_device.h"

#include <fstream>
#include <iostream>

#include <nlohmann/json.hpp>

namespace tandomar::demo_peer {

std::string extension_origin() { return std::string("chrome-extension://") + EXTENSION_ID; }

void write_demo_configuration(const std::filesystem::path& local_app_data,
                              const native_protocol::TrustedTicketKey& service_key) {
  const std::filesystem::path folder = local_app_data / "Tandomar Dedarud" / "native-host";
  std::filesystem::create_directories(folder);
  const nlohmann::ordered_json config = {
      {"allowedExtensionIds", {EXTENSION_ID}},
      {"targetDeviceId", DEVICE_ID},
      {"targetIdentityFingerprint", DEVICE_FINGERPRINT},
      {"deviceName", "Demo workstation"},
      {"trustedTicketKeys",
       {{{"keyId", service_key.key_id}, {"publicKey", service_key.public_key}}}}};
  std::ofstream(folder / "native-host-config.json") << config.dump(2) << "\n";
  std::cout << "Configuration in " << (folder / "native-host-config.json").string() << ":\n"
            << config.dump(2) << "\n\n";
}

}  // namespace tandomar::demo_peer
