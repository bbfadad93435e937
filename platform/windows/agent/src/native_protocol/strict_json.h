#ifndef TANDOMAR_NATIVE_PROTOCOL_STRICT_JSON_H_
#define TANDOMAR_NATIVE_PROTOCOL_STRICT_JSON_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/result.h"

// A JSON document read under the host's strict rules, before it is given a
// type. Numbers keep their exact value and text so that the typed decoder
// can check every range itself and convert floats exactly once.
namespace tandomar::native_protocol {

struct JsonNumber {
  enum class Kind : std::uint8_t {
    Unsigned,  // an integer >= 0 that fits in 64 bits
    Negative,  // an integer < 0 that fits in 64 bits, or "-0"
    Other,     // a fraction, an exponent, or an integer beyond 64 bits
  };
  Kind kind = Kind::Other;
  std::uint64_t unsigned_value = 0;  // Kind::Unsigned
  std::int64_t signed_value = 0;     // Kind::Negative
  // The number as written; one beyond a double's range reads as 1e39 or
  // -1e39, which is the same float.
  std::string text;
};

struct JsonValue;
struct JsonMember;
using JsonArray = std::vector<JsonValue>;
using JsonObject = std::vector<JsonMember>;  // members in document order

struct JsonValue {
  std::variant<std::nullptr_t, bool, JsonNumber, std::string, JsonArray, JsonObject> data;
};

struct JsonMember {
  std::string name;
  JsonValue value;
};

// Containers nested this deep or deeper are refused.
inline constexpr int MAX_JSON_NESTING = 128;

enum class JsonReadError : std::uint8_t {
  ForbiddenByte,    // a NUL byte anywhere, or a leading byte-order mark
  Syntax,           // not one well-formed UTF-8 JSON value and whitespace
  TooDeep,          // nested MAX_JSON_NESTING or more containers deep
  DuplicateMember,  // an object names a member twice (after unescaping)
};

// Reads exactly one JSON value followed by nothing but spaces, tabs,
// carriage returns and line feeds.
Result<JsonValue, JsonReadError> read_strict_json(std::string_view text);

}  // namespace tandomar::native_protocol

#endif  // TANDOMAR_NATIVE_PROTOCOL_STRICT_JSON_H_
