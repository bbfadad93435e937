#ifndef TANDOMAR_TESTS_BROWSER_DRIVER_NATIVE_HOST_MANIFEST_H_
#define TANDOMAR_TESTS_BROWSER_DRIVER_NATIVE_HOST_MANIFEST_H_

#include <filesystem>
#include <string_view>

namespace tandomar::browser_tests {

// Registers native messaging host `name` with a Chromium profile: a
// manifest in the profile's NativeMessagingHosts/ that starts `program` and
// lets only extension `allowed_extension_id` connect. The folder is made
// when missing.
void write_native_host_manifest(const std::filesystem::path& profile, std::string_view name,
                                const std::filesystem::path& program,
                                std::string_view allowed_extension_id);

}  // namespace tandomar::browser_tests

#endif  // TANDOMAR_TESTS_BROWSER_DRIVER_NATIVE_HOST_MANIFEST_H_
