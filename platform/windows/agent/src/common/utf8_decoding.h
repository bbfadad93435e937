#ifndef TANDOMAR_COMMON_UTF8_DECODING_H_
#define TANDOMAR_COMMON_UTF8_DECODING_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tandomar {

inline constexpr bool is_surrogate(char32_t point) { return point >= 0xD800 && point <= 0xDFFF; }

// Decodes the UTF-8 sequence that starts at text[i] (i < text.size()) and
// moves i past it. A surrogate written as a three-byte sequence decodes as
// itself, as WTF-8 has it, so that Windows text with unpaired surrogates
// survives; callers that take only Unicode scalar values check
// is_surrogate. Anything else that is not UTF-8 gives nullopt and moves i
// by one byte alone, so that decoding goes on at the very next byte: a
// byte that starts no sequence, a lead byte without all its continuation
// bytes, an overlong form, a value above U+10FFFF.
inline std::optional<char32_t> next_code_point(std::string_view text, std::size_t& i) {
  const auto lead = static_cast<std::uint8_t>(text[i++]);
  if (lead < 0x80) return lead;
  std::size_t length = 0;
  char32_t point = 0;
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 1, point = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 2, point = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 3, point = lead & 0x07, minimum = 0x10000;
  } else {
    return std::nullopt;
  }
  if (text.size() - i < length) return std::nullopt;
  for (std::size_t k = 0; k < length; ++k) {
    const auto next = static_cast<std::uint8_t>(text[i + k]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    point = (point << 6) | (next & 0x3F);
  }
  if (point < minimum || point > 0x10FFFF) return std::nullopt;
  i += length;
  return point;
}

}  // namespace tandomar

#endif  // TANDOMAR_COMMON_UTF8_DECODING_H_
