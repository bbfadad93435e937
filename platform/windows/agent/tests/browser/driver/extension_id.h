#ifndef TANDOMAR_TESTS_BROWSER_DRIVER_EXTENSION_ID_H_
#define TANDOMAR_TESTS_BROWSER_DRIVER_EXTENSION_ID_H_

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tandomar::browser_tests {

// The id Chromium gives an extension whose manifest carries `key` (the
// base64 DER public key): the first 32 hex digits of the key's SHA-256,
// each written as a letter from a (0) to p (15). Empty for a bad key.
std::string extension_id_of_key(std::string_view key);

// The same for the "key" of the manifest.json in `extension_folder`.
std::optional<std::string> extension_id_of(const std::filesystem::path& extension_folder);

}  // namespace tandomar::browser_tests

#endif  // TANDOMAR_TESTS_BROWSER_DRIVER_EXTENSION_ID_H_
