#include "native_protocol/display_text.h"

#include <cstdint>

namespace tandomar::native_protocol {
namespace {

// Decodes the UTF-8 sequence at text[i] and advances i. The texts here come
// from validated JSON strings; a stray byte decodes as itself.
char32_t next_code_point(std::string_view text, std::size_t& i) {
  const auto lead = static_cast<std::uint8_t>(text[i++]);
  int continuation = 0;
  char32_t point = lead;
  if (lead >= 0xF0) {
    continuation = 3, point = lead & 0x07;
  } else if (lead >= 0xE0) {
    continuation = 2, point = lead & 0x0F;
  } else if (lead >= 0xC0) {
    continuation = 1, point = lead & 0x1F;
  }
  for (; continuation > 0 && i < text.size(); --continuation) {
    point = (point << 6) | (static_cast<std::uint8_t>(text[i++]) & 0x3F);
  }
  return point;
}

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
    if (!is_unicode_white_space(next_code_point(text, i))) return true;
  }
  return false;
}

bool contains_control_character(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (is_control_character(next_code_point(text, i))) return true;
  }
  return false;
}

bool is_valid_display_name(std::string_view text) {
  return text.size() <= MAX_DISPLAY_NAME_BYTES && has_visible_content(text) &&
         !contains_control_character(text);
}

}  // namespace tandomar::native_protocol
