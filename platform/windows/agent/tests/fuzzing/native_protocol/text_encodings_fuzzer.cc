// Fuzzes the canonical text forms. Each parser accepts one text per value,
// the one its formatter writes, so whatever parses must format back to the
// very same text; and whatever is formatted must parse back.
//
// The first input byte picks the base64url output limit, the rest is the
// text or the bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzzing/fuzz_check.h"
#include "native_protocol/text_encodings.h"

namespace {

using namespace tandomar::native_protocol;

// The limit only refuses texts of more bytes than it allows.
void check_base64url_text(std::string_view text, std::size_t limit) {
  const std::optional<std::vector<std::uint8_t>> limited = decode_base64url(text, limit);
  const std::optional<std::vector<std::uint8_t>> bytes =
      decode_base64url(text, std::numeric_limits<std::size_t>::max());
  if (!bytes) {
    FUZZ_CHECK(!limited);
    return;
  }
  FUZZ_CHECK(!bytes->empty());
  FUZZ_CHECK(encode_base64url(*bytes) == text);
  FUZZ_CHECK(limited ? *limited == *bytes : bytes->size() > limit);
}

void check_base64url_bytes(std::span<const std::uint8_t> bytes) {
  const std::string text = encode_base64url(bytes);
  FUZZ_CHECK(text.size() == (bytes.size() * 4 + 2) / 3);
  if (bytes.empty()) {
    FUZZ_CHECK(!decode_base64url(text, 1));  // there is no empty text
    return;
  }
  const std::optional<std::vector<std::uint8_t>> decoded = decode_base64url(text, bytes.size());
  FUZZ_CHECK(decoded && std::equal(decoded->begin(), decoded->end(), bytes.begin(), bytes.end()));
  FUZZ_CHECK(!decode_base64url(text, bytes.size() - 1));
}

void check_uuid_text(std::string_view text) {
  const std::optional<Uuid> uuid = parse_uuid_text(text);
  if (!uuid) return;
  FUZZ_CHECK(format_uuid_text(*uuid) == text);
}

// Formatting always gives lowercase 8-4-4-4-12 text, which parses back
// exactly when the version and variant digits are ones the parser allows.
void check_uuid_bytes(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 16) return;
  Uuid uuid{};
  std::copy_n(bytes.begin(), 16, uuid.begin());
  const std::string text = format_uuid_text(uuid);
  FUZZ_CHECK(text.size() == 36);
  const int version = uuid[6] >> 4;
  const int variant = uuid[8] >> 4;
  const bool allowed = version >= 1 && version <= 8 && variant >= 8 && variant <= 0xB;
  const std::optional<Uuid> parsed = parse_uuid_text(text);
  FUZZ_CHECK(parsed.has_value() == allowed);
  FUZZ_CHECK(!parsed || *parsed == uuid);
}

// Two lowercase digits per byte, high nibble first.
void check_hex(std::span<const std::uint8_t> bytes) {
  const std::string text = encode_hex_lower(bytes);
  FUZZ_CHECK(text.size() == 2 * bytes.size());
  constexpr std::string_view DIGITS = "0123456789abcdef";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::size_t high = DIGITS.find(text[2 * i]);
    const std::size_t low = DIGITS.find(text[2 * i + 1]);
    FUZZ_CHECK(high != std::string_view::npos && low != std::string_view::npos);
    FUZZ_CHECK(high * 16 + low == bytes[i]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // Limits from 0 to 255, and the ticket limit.
  const std::size_t limit = data[0] == 0xFF ? 4096 : data[0];
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  const std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());

  check_base64url_text(text, limit);
  check_base64url_bytes(rest);
  check_uuid_text(text);
  check_uuid_bytes(rest);
  check_hex(rest);
  return 0;
}
