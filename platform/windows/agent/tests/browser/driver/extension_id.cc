/*
 * Computes the Chromium extension id from a manifest's public key, using libsodium for the base64
 * decoding and SHA-256.
 */
#include "browser/driver/extension_id.h"

#include <sodium.h>

#include <fstream>
#include <vector>

#include <nlohmann/json.hpp>

namespace tandomar::browser_tests {

std::string extension_id_of_key(std::string_view key) {
  // Decoded bytes are never more than the base64 text's length, so key.size() bytes are enough.
  std::vector<unsigned char> der(key.size());
  std::size_t der_size = 0;
  if (sodium_base642bin(der.data(), der.size(), key.data(), key.size(), nullptr, &der_size, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    return "";
  }
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, der.data(), der_size);
  std::string id;
  // Each of the first 16 digest bytes gives two letters; for example, byte 0x3f becomes "dp".
  for (std::size_t i = 0; i < 16; ++i) {
    id.push_back(static_cast<char>('a' + (digest[i] >> 4)));
    id.push_back(static_cast<char>('a' + (digest[i] & 0x0f)));
  }
  return id;
}

std::optional<std::string> extension_id_of(const std::filesystem::path& extension_folder) {
  std::ifstream file(extension_folder / "manifest.json");
  // Parsing runs without exceptions: a missing or malformed file gives a discarded value, which is
  // not an object, so the result is nullopt.
  const nlohmann::json manifest = nlohmann::json::parse(file, nullptr, false);
  if (!manifest.is_object() || !manifest.contains("key")) return std::nullopt;
  std::string id = extension_id_of_key(manifest["key"].get<std::string>());
  if (id.empty()) return std::nullopt;
  return id;
}

}  // namespace tandomar::browser_tests
