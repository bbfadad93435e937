/*
 * Converts between Windows UTF-16 text and WTF-8 or UTF-8 strings. wtf8_from_wide joins valid
 * surrogate pairs into one code point and encodes lone surrogates as ordinary three-byte
 * sequences. utf8_from_wide refuses any lone surrogate and then reuses that same encoder.
 * wide_from_wtf8 decodes with the shared next_code_point and writes UTF-16, using surrogate pairs
 * above U+FFFF.
 */
#include "os/win32/wide_text_win.h"

#include <cstdint>

#include "common/utf8_decoding.h"

namespace tandomar::os {
namespace {

constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

bool is_high_surrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Picks the UTF-8 length by size: U+00E9 is below 0x800, so it becomes 0xC3 then 0xA9.
void append_code_point(std::string& out, char32_t point) {
  if (point < 0x80) {
    out += static_cast<char>(point);
  } else if (point < 0x800) {
    out += static_cast<char>(0xC0 | (point >> 6));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    out += static_cast<char>(0xE0 | (point >> 12));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (point >> 18));
    out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  }
}

void append_utf16(std::wstring& out, char32_t point) {
  if (point < 0x10000) {
    out += static_cast<wchar_t>(point);
  } else {
    // The 20 bits left are split into two ten-bit halves: U+1F600 leaves 0xF600, giving 0xD83D
    // then 0xDE00.
    point -= 0x10000;
    out += static_cast<wchar_t>(0xD800 | (point >> 10));
    out += static_cast<wchar_t>(0xDC00 | (point & 0x3FF));
  }
}

}  // namespace

std::string wtf8_from_wide(std::wstring_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (std::size_t i = 0; i < wide.size(); ++i) {
    // The cast through uint16_t keeps each unit in 0 to 0xFFFF whatever the signedness of wchar_t.
    const char32_t unit = static_cast<std::uint16_t>(wide[i]);
    if (is_high_surrogate(unit) && i + 1 < wide.size() &&
        is_low_surrogate(static_cast<std::uint16_t>(wide[i + 1]))) {
      const char32_t low = static_cast<std::uint16_t>(wide[++i]);
      append_code_point(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
    } else {
      // A lone surrogate lands here and is written as a three-byte sequence, which makes the
      // output WTF-8 rather than UTF-8.
      append_code_point(out, unit);
    }
  }
  return out;
}

std::optional<std::string> utf8_from_wide(std::wstring_view wide) {
  for (std::size_t i = 0; i < wide.size(); ++i) {
    const char32_t unit = static_cast<std::uint16_t>(wide[i]);
    if (is_high_surrogate(unit) && i + 1 < wide.size() &&
        is_low_surrogate(static_cast<std::uint16_t>(wide[i + 1]))) {
      ++i;
    } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
      return std::nullopt;
    }
  }
  // Without unpaired surrogates WTF-8 is plain UTF-8.
  return wtf8_from_wide(wide);
}

// Anything that is not WTF-8 becomes U+FFFD, one byte at a time.
std::wstring wide_from_wtf8(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();)
    append_utf16(out, next_code_point(text, i).value_or(REPLACEMENT_CHARACTER));
  return out;
}

}  // namespace tandomar::os
