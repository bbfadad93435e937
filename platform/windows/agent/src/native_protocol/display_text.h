#ifndef TANDOMAR_NATIVE_PROTOCOL_DISPLAY_TEXT_H_
#define TANDOMAR_NATIVE_PROTOCOL_DISPLAY_TEXT_H_

#include <cstddef>
#include <string_view>

// Rules for names that people read: the device name, requester names.
// Inputs are UTF-8, as every decoded JSON string is.
namespace tandomar::native_protocol {

inline constexpr std::size_t MAX_DISPLAY_NAME_BYTES = 128;

// True when something is left after removing Unicode white space (the
// White_Space property: tab to carriage return, space, U+0085, U+00A0,
// U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000) at both
// ends.
bool has_visible_content(std::string_view text);

// True when a character lies below U+0020 or in U+007F..U+009F, or is a
// line or paragraph separator (U+2028, U+2029) or a bidirectional embedding,
// override or isolate (U+202A..U+202E, U+2066..U+2069): a name shown to the
// local user must not break its line or reorder the text around it. Bytes
// that are not UTF-8, encoded surrogates among them, count as control
// characters too (and as visible), though no decoded JSON string has any.
bool contains_control_character(std::string_view text);

// At most 128 bytes, something visible, and no control character.
bool is_valid_display_name(std::string_view text);

}  // namespace tandomar::native_protocol

#endif  // TANDOMAR_NATIVE_PROTOCOL_DISPLAY_TEXT_H_
