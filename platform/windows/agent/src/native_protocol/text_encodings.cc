#include "native_protocol/text_encodings.h"

#include <algorithm>

namespace tandomar::native_protocol {
namespace {

constexpr std::string_view HEX_DIGITS = "0123456789abcdef";
constexpr std::string_view BASE64URL_ALPHABET =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

constexpr std::size_t UUID_TEXT_LENGTH = 36;

bool is_uuid_hyphen_position(std::size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }

std::optional<std::uint8_t> lower_hex_value(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
  return std::nullopt;
}

constexpr std::uint8_t NOT_BASE64URL = 0xFF;

// The value of each byte as a base64url digit, or NOT_BASE64URL.
constexpr std::array<std::uint8_t, 256> BASE64URL_VALUES = [] {
  std::array<std::uint8_t, 256> values{};
  values.fill(NOT_BASE64URL);
  for (std::size_t i = 0; i < BASE64URL_ALPHABET.size(); ++i) {
    values[static_cast<std::uint8_t>(BASE64URL_ALPHABET[i])] = static_cast<std::uint8_t>(i);
  }
  return values;
}();

std::optional<std::uint8_t> base64url_value(char c) {
  const std::uint8_t value = BASE64URL_VALUES[static_cast<std::uint8_t>(c)];
  if (value == NOT_BASE64URL) return std::nullopt;
  return value;
}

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

std::optional<std::vector<std::uint8_t>> decode_base64url(std::string_view text,
                                                          std::size_t limit) {
  if (text.empty() || text.size() % 4 == 1) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(std::min(limit, text.size() * 3 / 4));
  std::uint32_t bits = 0;
  int bit_count = 0;
  for (const char c : text) {
    const std::optional<std::uint8_t> value = base64url_value(c);
    if (!value) return std::nullopt;  // also refuses "=" padding
    bits = (bits << 6) | *value;
    bit_count += 6;
    if (bit_count >= 8) {
      bit_count -= 8;
      if (bytes.size() == limit) return std::nullopt;
      bytes.push_back(static_cast<std::uint8_t>(bits >> bit_count));
      bits &= (1u << bit_count) - 1;
    }
  }
  if (bits != 0) return std::nullopt;  // leftover bits of the last group
  if (encode_base64url(bytes) != text) return std::nullopt;
  return bytes;
}

std::string encode_base64url(std::span<const std::uint8_t> bytes) {
  std::string text;
  text.reserve((bytes.size() * 4 + 2) / 3);
  std::uint32_t bits = 0;
  int bit_count = 0;
  for (const std::uint8_t byte : bytes) {
    bits = (bits << 8) | byte;
    bit_count += 8;
    while (bit_count >= 6) {
      bit_count -= 6;
      text += BASE64URL_ALPHABET[(bits >> bit_count) & 0x3F];
    }
    bits &= (1u << bit_count) - 1;
  }
  if (bit_count > 0) text += BASE64URL_ALPHABET[(bits << (6 - bit_count)) & 0x3F];
  return text;
}

std::string encode_hex_lower(std::span<const std::uint8_t> bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const std::uint8_t byte : bytes) {
    text += HEX_DIGITS[byte >> 4];
    text += HEX_DIGITS[byte & 0x0F];
  }
  return text;
}

}  // namespace tandomar::native_protocol
