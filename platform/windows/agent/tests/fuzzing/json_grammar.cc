/*
 * Checks JSON text against the grammar by recursive descent, apart from the strict reader.
 * check_json_grammar builds a GrammarReader that walks the text with one cursor and records the
 * deepest container it enters. It calls the text well-formed only when one value uses up
 * everything except surrounding white space. Strings pass each non-ASCII run to
 * utf8_character_length, which is_utf8 also uses, so both apply the same UTF-8 rules. Any failure
 * returns false at once, and only the depth reached carries into the verdict.
 */
#include "fuzzing/json_grammar.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace tandomar::fuzzing {
namespace {

// The length of the UTF-8 character `text` starts with, or 0 when it is not
// one: no overlong form, no surrogate, nothing above U+10FFFF.
std::size_t utf8_character_length(std::string_view text) {
  if (text.empty()) return 0;
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  std::uint32_t code_point = 0;
  // Lead bytes 0xC0 and 0xC1 fall to the else branch, since they could only start overlong
  // two-byte forms; leads above 0xF4 would reach past U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07u;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto continuation = static_cast<unsigned char>(text[i]);
    if ((continuation & 0xC0u) != 0x80u) return 0;
    code_point = code_point << 6 | (continuation & 0x3Fu);
  }
  // The smallest code point for each length, indexed by length: E0 80 80 decodes to 0, below
  // 0x800, so it is refused as overlong.
  const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code_point < smallest[length] || code_point > 0x10FFFF ||
      (code_point >= 0xD800 && code_point <= 0xDFFF)) {
    return 0;
  }
  return length;
}

class GrammarReader {
 public:
  explicit GrammarReader(std::string_view text) : text_(text) {}

  JsonGrammarVerdict read() {
    skip_white_space();
    const bool value = read_value(0);
    skip_white_space();
    // The depth is reported even when the value fails, so over-deep text still shows how far it
    // went.
    return {value && at_ == text_.size(), deepest_};
  }

 private:
  bool more() const { return at_ < text_.size(); }
  char peek() const { return more() ? text_[at_] : '\0'; }
  bool take(char c) {
    if (!more() || text_[at_] != c) return false;
    ++at_;
    return true;
  }
  bool take_word(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }
  void skip_white_space() {
    while (more() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++at_;
  }
  static bool is_digit(char c) { return c >= '0' && c <= '9'; }
  bool take_digits() {
    const std::size_t start = at_;
    while (more() && is_digit(peek())) ++at_;
    return at_ > start;
  }

  bool read_value(int depth) {
    // peek gives '\0' at the end, which falls to read_number, and that fails because no digit
    // follows.
    switch (peek()) {
      case '{':
        return read_container(depth, '}', true);
      case '[':
        return read_container(depth, ']', false);
      case '"':
        return read_string();
      case 't':
        return take_word("true");
      case 'f':
        return take_word("false");
      case 'n':
        return take_word("null");
      default:
        return read_number();
    }
  }

  bool read_container(int depth, char close, bool object) {
    ++at_;
    // The depth is raised before the limit test, so 257 nested brackets report 257 and stop there.
    deepest_ = std::max(deepest_, depth + 1);
    if (depth + 1 > MAX_CHECKED_NESTING) return false;
    skip_white_space();
    // An empty container closes at once. A trailing comma fails because the next member or value
    // then meets the closing bracket.
    if (take(close)) return true;
    for (;;) {
      if (object) {
        if (!read_string()) return false;
        skip_white_space();
        if (!take(':')) return false;
        skip_white_space();
      }
      if (!read_value(depth + 1)) return false;
      skip_white_space();
      if (take(close)) return true;
      if (!take(',')) return false;
      skip_white_space();
    }
  }

  // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
  bool read_number() {
    take('-');
    // A leading zero ends the integer part, so in "01" the '1' is left over and fails later.
    if (!take('0') && !(more() && peek() >= '1' && peek() <= '9' && take_digits())) return false;
    // A dot needs at least one digit after it, so "1." fails.
    if (take('.') && !take_digits()) return false;
    if (take('e') || take('E')) {
      if (!take('+')) take('-');
      if (!take_digits()) return false;
    }
    return true;
  }

  bool read_string() {
    if (!take('"')) return false;
    for (;;) {
      if (!more()) return false;
      const auto byte = static_cast<unsigned char>(text_[at_]);
      if (byte == '"') {
        ++at_;
        return true;
      }
      // Bytes below 0x20 must be escaped inside strings.
      if (byte < 0x20) return false;
      if (byte == '\\') {
        ++at_;
        if (!read_escape()) return false;
      } else if (byte < 0x80) {
        ++at_;
      } else if (!read_utf8_sequence()) {
        return false;
      }
    }
  }

  // After the backslash.
  bool read_escape() {
    if (!more()) return false;
    const char c = text_[at_++];
    if (c != 'u') return std::string_view("\"\\/bfnrt").find(c) != std::string_view::npos;
    const int unit = read_hex4();
    if (unit < 0) return false;
    if (unit >= 0xDC00 && unit <= 0xDFFF) return false;  // a low surrogate alone
    if (unit < 0xD800 || unit > 0xDBFF) return true;
    // A high surrogate needs an escaped low one right after it.
    if (!take('\\') || !take('u')) return false;
    const int low = read_hex4();
    return low >= 0xDC00 && low <= 0xDFFF;
  }

  int read_hex4() {
    // Fewer than four bytes left fails at once. Otherwise each digit, in either case, adds four
    // bits, so "00e9" gives 0xE9.
    if (text_.size() - at_ < 4) return -1;
    int value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[at_++];
      int digit = 0;
      if (c >= '0' && c <= '9') {
        digit = c - '0';
      } else if (c >= 'a' && c <= 'f') {
        digit = c - 'a' + 10;
      } else if (c >= 'A' && c <= 'F') {
        digit = c - 'A' + 10;
      } else {
        return -1;
      }
      value = value * 16 + digit;
    }
    return value;
  }

  bool read_utf8_sequence() {
    const std::size_t length = utf8_character_length(text_.substr(at_));
    // A failed character adds zero, so the cursor stays where it was.
    at_ += length;
    return length > 0;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  int deepest_ = 0;
};

}  // namespace

JsonGrammarVerdict check_json_grammar(std::string_view text) { return GrammarReader(text).read(); }

bool is_utf8(std::string_view text) {
  while (!text.empty()) {
    // An empty text passes, and a single bad character fails the whole text.
    const std::size_t length = utf8_character_length(text);
    if (length == 0) return false;
    text.remove_prefix(length);
  }
  return true;
}

}  // namespace tandomar::fuzzing
