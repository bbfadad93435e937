#include "native_protocol/strict_json.h"

#include <charconv>
#include <optional>
#include <system_error>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "native_protocol/json_number_text.h"

namespace tandomar::native_protocol {
namespace {

bool is_number_character(char c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

bool overflows_double(std::string_view number) {
  double value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  return error == std::errc::result_out_of_range && number_text_overflows(number);
}

// nlohmann refuses a number that overflows a double ("1e400"), while the
// host accepts one wherever a 32-bit float or an ignored member stands.
// Such a number means an infinite float either way, so before parsing it
// is rewritten as 1e39 (already infinite as a float), padded with spaces to
// the same length. Strings are skipped; only text that is a complete JSON
// number is touched, so nothing invalid becomes valid.
std::optional<std::string> rewrite_double_overflows(std::string_view text) {
  std::optional<std::string> rewritten;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
      continue;
    }
    if (c != '-' && !(c >= '0' && c <= '9')) continue;
    std::size_t end = i;
    while (end < text.size() && is_number_character(text[end])) ++end;
    const std::string_view number = text.substr(i, end - i);
    if (is_json_number_text(number) && overflows_double(number)) {
      if (!rewritten) rewritten.emplace(text);
      std::string replacement = number.front() == '-' ? "-1e39" : "1e39";
      replacement.resize(number.size(), ' ');
      rewritten->replace(i, number.size(), replacement);
    }
    i = end - 1;
  }
  return rewritten;
}

std::string integer_text(std::uint64_t value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string integer_text(std::int64_t value) {
  // Only "-0" reaches the reader as a signed zero: "0" arrives unsigned.
  if (value == 0) return "-0";
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// Builds a JsonValue tree from nlohmann's SAX events, refusing duplicate
// members and excessive nesting as they appear.
class StrictTreeBuilder {
 public:
  using json = nlohmann::json;

  bool null() { return add_value(JsonValue{nullptr}); }
  bool boolean(bool value) { return add_value(JsonValue{value}); }
  bool number_integer(json::number_integer_t value) {
    return add_value(
        JsonValue{JsonNumber{JsonNumber::Kind::Negative, 0, static_cast<std::int64_t>(value),
                             integer_text(static_cast<std::int64_t>(value))}});
  }
  bool number_unsigned(json::number_unsigned_t value) {
    return add_value(
        JsonValue{JsonNumber{JsonNumber::Kind::Unsigned, static_cast<std::uint64_t>(value), 0,
                             integer_text(static_cast<std::uint64_t>(value))}});
  }
  bool number_float(json::number_float_t, const json::string_t& text) {
    return add_value(JsonValue{JsonNumber{JsonNumber::Kind::Other, 0, 0, text}});
  }
  bool string(json::string_t& value) { return add_value(JsonValue{std::move(value)}); }
  bool binary(json::binary_t&) { return false; }

  bool start_object(std::size_t) { return open_container(JsonValue{JsonObject{}}); }
  bool key(json::string_t& name) {
    Frame& frame = frames_.back();
    if (!frame.member_names.insert(name).second) {
      error_ = JsonReadError::DuplicateMember;
      return false;
    }
    pending_name_ = std::move(name);
    return true;
  }
  bool end_object() { return close_container(); }
  bool start_array(std::size_t) { return open_container(JsonValue{JsonArray{}}); }
  bool end_array() { return close_container(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

  JsonReadError error() const { return error_; }
  JsonValue take_root() { return std::move(root_); }

 private:
  struct Frame {
    JsonValue* container;
    std::unordered_set<std::string> member_names;
  };

  // Stores a finished value in the open container, or as the root. Returns
  // where it was stored; the address stays valid while the value is the
  // last one of its container, which is all an open container needs.
  JsonValue* place(JsonValue value) {
    if (frames_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    auto& data = frames_.back().container->data;
    if (auto* array = std::get_if<JsonArray>(&data)) {
      array->push_back(std::move(value));
      return &array->back();
    }
    auto& object = std::get<JsonObject>(data);
    object.push_back(JsonMember{std::move(pending_name_), std::move(value)});
    return &object.back().value;
  }

  bool add_value(JsonValue value) {
    place(std::move(value));
    return true;
  }

  bool open_container(JsonValue empty) {
    if (frames_.size() + 1 >= static_cast<std::size_t>(MAX_JSON_NESTING)) {
      error_ = JsonReadError::TooDeep;
      return false;
    }
    frames_.push_back(Frame{place(std::move(empty)), {}});
    return true;
  }

  bool close_container() {
    frames_.pop_back();
    return true;
  }

  JsonValue root_;
  std::vector<Frame> frames_;
  std::string pending_name_;
  JsonReadError error_ = JsonReadError::Syntax;
};

}  // namespace

Result<JsonValue, JsonReadError> read_strict_json(std::string_view text) {
  // nlohmann stops at a NUL byte as if the input ended there, and skips a
  // byte-order mark without a word; both are refused here.
  if (text.find('\0') != std::string_view::npos) return fail(JsonReadError::ForbiddenByte);
  if (text.starts_with("\xEF\xBB\xBF")) return fail(JsonReadError::ForbiddenByte);

  const std::optional<std::string> rewritten = rewrite_double_overflows(text);
  const std::string_view input = rewritten ? std::string_view(*rewritten) : text;

  StrictTreeBuilder builder;
  try {
    if (!nlohmann::json::sax_parse(input.begin(), input.end(), &builder,
                                   nlohmann::json::input_format_t::json, /*strict=*/true)) {
      return fail(builder.error());
    }
  } catch (const std::exception&) {
    return fail(JsonReadError::Syntax);
  }
  return builder.take_root();
}

}  // namespace tandomar::native_protocol
