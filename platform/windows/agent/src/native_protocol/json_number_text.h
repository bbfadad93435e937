#ifndef TANDOMAR_NATIVE_PROTOCOL_JSON_NUMBER_TEXT_H_
#define TANDOMAR_NATIVE_PROTOCOL_JSON_NUMBER_TEXT_H_

#include <string_view>

// Helpers for JSON number texts, shared by the strict reader and the typed
// decoder.
namespace tandomar::native_protocol {

// True when `text` is exactly one number in JSON's grammar:
// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool is_json_number_text(std::string_view text);

// For a number text that lies outside a floating-point type's range: true
// when its magnitude is huge (it overflows), false when it is tiny (it
// underflows).
bool number_text_overflows(std::string_view text);

// The nearest 32-bit float to a JSON number text, rounded once. Values
// beyond the float range become infinities, values below it zeros, with
// the sign of the text.
float float_from_number_text(std::string_view text);

}  // namespace tandomar::native_protocol

#endif  // TANDOMAR_NATIVE_PROTOCOL_JSON_NUMBER_TEXT_H_
