#ifndef TANDOMAR_NATIVE_PROTOCOL_TEXT_ENCODINGS_H_
#define TANDOMAR_NATIVE_PROTOCOL_TEXT_ENCODINGS_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/byte_array.h"

// The canonical text forms of identifiers, fingerprints and keys. Every
// parser accepts exactly one text per value: the text the matching
// formatter would write.
namespace tandomar::native_protocol {

using Uuid = ByteArray<16>;

// Lowercase 8-4-4-4-12 UUID text with a version digit 1..8 and a variant
// digit 8, 9, a or b. No other spelling is accepted.
std::optional<Uuid> parse_uuid_text(std::string_view text);
std::string format_uuid_text(const Uuid& uuid);

// Unpadded base64url (RFC 4648 section 5) whose unused trailing bits are
// zero. Fails without reading further once more than `limit` bytes would
// come out.
std::optional<std::vector<std::uint8_t>> decode_base64url(std::string_view text, std::size_t limit);
std::string encode_base64url(std::span<const std::uint8_t> bytes);

// Two lowercase hexadecimal digits per byte, high nibble first.
std::string encode_hex_lower(std::span<const std::uint8_t> bytes);

}  // namespace tandomar::native_protocol

#endif  // TANDOMAR_NATIVE_PROTOCOL_TEXT_ENCODINGS_H_
