#include "native_protocol/text_encodings.h"

#include <algorithm>

#include <sodium.h>

namespace tandomar::native_protocol {
namespace {

constexpr std::size_t UUID_TEXT_LENGTH = 36;

bool is_uuid_hyphen_position(std::size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }

// sodium_hex2bin would also take upper-case digits, which a UUID's one
// canonical text does not have.
std::optional<std::uint8_t> lower_hex_value(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
  return std::nullopt;
}

constexpr int BASE64URL = sodium_base64_VARIANT_URLSAFE_NO_PADDING;

}  // namespace

std::optional<Uuid> parse_uuid_text(std::string_view text) {
  if (text.size() != UUID_TEXT_LENGTH) return std::nullopt;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((text[i] == '-') != is_uuid_hyphen_position(i)) return std::nullopt;
  }
  if (text[14] < '1' || text[14] > '8') return std::nullopt;
  if (std::string_view("89ab").find(text[19]) == std::string_view::npos) return std::nullopt;

  Uuid uuid{};
  std::size_t digit = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_uuid_hyphen_position(i)) continue;
    const std::optional<std::uint8_t> nibble = lower_hex_value(text[i]);
    if (!nibble) return std::nullopt;
    uuid[digit / 2] = static_cast<std::uint8_t>(uuid[digit / 2] << 4 | *nibble);
    ++digit;
  }
  return uuid;
}

std::string format_uuid_text(const Uuid& uuid) {
  const std::string hex = encode_hex_lower(uuid);
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
         hex.substr(16, 4) + "-" + hex.substr(20, 12);
}

// libsodium refuses a length of 1 modulo 4 and non-zero unused bits, stops
// at the output limit, and, given no b64_end, refuses a text it could not
// read to the end: padding, white space, any other letter. Two gaps are
// ours to close: it reads the empty text as no bytes, and libsodium 1.0.18
// reads bytes from 0x80 up (as signed chars) as letters of the alphabet.
std::optional<std::vector<std::uint8_t>> decode_base64url(std::string_view text,
                                                          std::size_t limit) {
  if (text.empty()) return std::nullopt;
  if (std::ranges::any_of(text, [](char c) { return static_cast<std::uint8_t>(c) >= 0x80; })) {
    return std::nullopt;
  }
  // Every text libsodium accepts gives at least one byte, so with no room
  // for one the answer is known; nor may its output buffer be null.
  const std::size_t capacity = std::min(limit, text.size() * 3 / 4);
  if (capacity == 0) return std::nullopt;
  std::vector<std::uint8_t> bytes(capacity);
  std::size_t length = 0;
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length,
                        nullptr, BASE64URL) != 0) {
    return std::nullopt;
  }
  bytes.resize(length);
  return bytes;
}

std::string encode_base64url(std::span<const std::uint8_t> bytes) {
  // The encoded length counts the terminating NUL libsodium writes.
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), BASE64URL), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), BASE64URL);
  text.pop_back();
  return text;
}

std::string encode_hex_lower(std::span<const std::uint8_t> bytes) {
  std::string text(bytes.size() * 2 + 1, '\0');
  sodium_bin2hex(text.data(), text.size(), bytes.data(), bytes.size());
  text.pop_back();
  return text;
}

}  // namespace tandomar::native_protocol
