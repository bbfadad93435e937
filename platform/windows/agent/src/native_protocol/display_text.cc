/*
 * Checks user-supplied display names code point by code point. A name must fit in
 * MAX_DISPLAY_NAME_BYTES, contain something other than white space, and contain no control,
 * bidirectional-formatting or line- or paragraph-separator character.
 */
#include "native_protocol/display_text.h"

#include <optional>

#include "common/utf8_decoding.h"

namespace tandomar::native_protocol {
namespace {

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool is_control_character(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

bool has_visible_content(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::optional<char32_t> point = next_code_point(text, i);
    // An undecodable sequence counts as visible here; such text is rejected by
    // contains_control_character instead.
    if (!point || !is_unicode_white_space(*point)) return true;
  }
  return false;
}

bool contains_control_character(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::optional<char32_t> point = next_code_point(text, i);
    // next_code_point advances i. A decoding failure, a surrogate or a control character each
    // rejects the text at the first occurrence.
    if (!point || is_surrogate(*point) || is_control_character(*point)) return true;
  }
  return false;
}

bool is_valid_display_name(std::string_view text) {
  // The byte limit is checked first, so an overlong name is never decoded.
  return text.size() <= MAX_DISPLAY_NAME_BYTES && has_visible_content(text) &&
         !contains_control_character(text);
}

}  // namespace tandomar::native_protocol
