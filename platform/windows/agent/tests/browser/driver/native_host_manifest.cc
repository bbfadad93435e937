/*
 * Writes a Chromium native messaging host manifest as JSON into the profile's NativeMessagingHosts
 * folder, naming the program the browser starts over stdio and the single extension origin allowed
 * to connect to it.
 */
#include "browser/driver/native_host_manifest.h"

#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

namespace tandomar::browser_tests {

void write_native_host_manifest(const std::filesystem::path& profile, std::string_view name,
                                const std::filesystem::path& program,
                                std::string_view allowed_extension_id) {
  const std::filesystem::path folder = profile / "NativeMessagingHosts";
  std::filesystem::create_directories(folder);
  const nlohmann::ordered_json manifest = {
      {"name", name},
      {"description", "A host registered by the browser driver"},
      {"path", program.string()},
      {"type", "stdio"},
      {"allowed_origins", {"chrome-extension://" + std::string(allowed_extension_id) + "/"}}};
  // The file is named after the host, and ordered_json keeps the keys in the order they are
  // written here.
  std::ofstream(folder / (std::string(name) + ".json")) << manifest.dump(2);
}

}  // namespace tandomar::browser_tests
