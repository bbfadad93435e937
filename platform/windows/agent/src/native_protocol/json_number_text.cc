/*
 * Checks number text against JSON's grammar and turns it into a float. float_from_number_text
 * parses with from_chars. Only when that reports out of range does it ask number_text_overflows
 * whether the text is huge or tiny. That test never builds the value: it adds the exponent to the
 * decimal place of the first non-zero digit.
 */
#include "native_protocol/json_number_text.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>

namespace tandomar::native_protocol {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::size_t skip_digits(std::string_view text, std::size_t i) {
  while (i < text.size() && is_digit(text[i])) ++i;
  return i;
}

// The exponent of a number text, clamped far beyond any float's range so
// that absurdly long exponents cannot overflow.
std::int64_t clamped_exponent(std::string_view digits, bool negative) {
  // Any exponent past a billion is already far beyond a float's range, so the cap only stops value
  // * 10 from overflowing int64.
  constexpr std::int64_t LIMIT = 1'000'000'000;
  std::int64_t value = 0;
  for (const char c : digits) {
    value = value * 10 + (c - '0');
    if (value > LIMIT) {
      value = LIMIT;
      break;
    }
  }
  return negative ? -value : value;
}

}  // namespace

bool is_json_number_text(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && text[i] == '-') ++i;
  if (i >= text.size() || !is_digit(text[i])) return false;
  // A leading zero must stand alone, so for "01" the scan stops after the zero and the final end
  // check fails.
  i = text[i] == '0' ? i + 1 : skip_digits(text, i);
  if (i < text.size() && text[i] == '.') {
    const std::size_t fraction = i + 1;
    i = skip_digits(text, fraction);
    // A point needs at least one digit after it, so "1." fails.
    if (i == fraction) return false;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t exponent = i;
    i = skip_digits(text, exponent);
    // An exponent likewise needs digits after its sign, so "1e+" fails.
    if (i == exponent) return false;
  }
  return i == text.size();
}

bool number_text_overflows(std::string_view text) {
  if (!text.empty() && text.front() == '-') text.remove_prefix(1);
  const std::size_t exponent_mark = text.find_first_of("eE");
  const std::string_view mantissa = text.substr(0, exponent_mark);
  std::int64_t exponent = 0;
  if (exponent_mark != std::string_view::npos) {
    std::string_view digits = text.substr(exponent_mark + 1);
    const bool negative = !digits.empty() && digits.front() == '-';
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
      digits.remove_prefix(1);
    }
    exponent = clamped_exponent(digits, negative);
  }
  // The decimal magnitude is the position of the first non-zero digit
  // relative to the decimal point, plus the exponent.
  const std::size_t point = mantissa.find('.');
  const std::size_t integer_digits = point == std::string_view::npos ? mantissa.size() : point;
  std::int64_t position = 0;
  for (std::size_t i = 0; i < mantissa.size(); ++i) {
    if (mantissa[i] == '.' || mantissa[i] == '0') continue;
    // An integer digit at index i has place integer_digits - 1 - i, and a fraction digit has place
    // integer_digits - i. For "0.005": integer_digits is 1 and '5' sits at index 4, so its place
    // is -3.
    position = i < integer_digits
                   ? static_cast<std::int64_t>(integer_digits - i) - 1
                   : static_cast<std::int64_t>(integer_digits) - static_cast<std::int64_t>(i);
    break;
  }
  // A place of zero or more means a magnitude of at least 1, so an out-of-range text must be an
  // overflow; "1e39" gives 0 + 39.
  return position + exponent >= 0;
}

float float_from_number_text(std::string_view text) {
  float value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // On a range error from_chars leaves value untouched, so the result is rebuilt: the sign from
  // the text, and infinity or zero from its magnitude.
  if (error == std::errc::result_out_of_range) {
    const bool negative = !text.empty() && text.front() == '-';
    const float magnitude =
        number_text_overflows(text) ? std::numeric_limits<float>::infinity() : 0.0f;
    return negative ? -magnitude : magnitude;
  }
  return value;
}

}  // namespace tandomar::native_protocol
