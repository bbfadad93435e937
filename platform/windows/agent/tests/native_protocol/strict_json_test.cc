/*
 * Tests for read_strict_json, which turns a byte string into a JsonValue tree and reports the
 * first failure as one of four JsonReadError values. The helpers build deep nesting on demand,
 * name errors for failure messages and look up object members by name. Together the tests pin down
 * a strict form of JSON: members keep document order, integers stay exact, other numbers stay as
 * text, and numbers beyond double range are still accepted. The reader must also refuse NUL bytes,
 * a leading byte-order mark, duplicate member names, nesting of MAX_JSON_NESTING containers or
 * more, and every syntax outside plain JSON.
 */
#include "native_protocol/strict_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "native_protocol/json_number_text.h"

namespace tandomar::native_protocol {
namespace {

using namespace std::string_literals;

// Builds `depth` opening brackets followed by as many closing ones, so nested_arrays(3) is
// "[[[]]]", an array nested `depth` levels deep.
std::string nested_arrays(int depth) {
  return std::string(static_cast<std::size_t>(depth), '[') +
         std::string(static_cast<std::size_t>(depth), ']');
}

// {"a":{"a":...{}...}} with `depth` objects in all.
std::string nested_objects(int depth) {
  // Each pass of the loop opens one object that holds a member "a", so depth 3 yields
  // {"a":{"a":{}}}, with depth - 1 = 2 closing braces after the innermost {}.
  std::string text;
  for (int i = 1; i < depth; ++i) text += "{\"a\":";
  text += "{}";
  text += std::string(static_cast<std::size_t>(depth - 1), '}');
  return text;
}

// Turns an error into its name so that failed assertions print something readable and two errors
// can be compared as strings.
std::string describe(JsonReadError error) {
  switch (error) {
    case JsonReadError::ForbiddenByte:
      return "ForbiddenByte";
    case JsonReadError::Syntax:
      return "Syntax";
    case JsonReadError::TooDeep:
      return "TooDeep";
    case JsonReadError::DuplicateMember:
      return "DuplicateMember";
  }
  // Reached only for a value outside the four named enumerators, which the switch does not cover.
  return "?";
}

// Returns the value of the first member named `name`, or a shared empty JsonValue when `object` is
// not an object or has no such member.
const JsonValue& member(const JsonValue& object, const std::string& name) {
  // A function-level static, so the reference returned for a miss stays valid after the call
  // returns.
  static const JsonValue missing{};
  const auto* members = std::get_if<JsonObject>(&object.data);
  if (members == nullptr) return missing;
  for (const JsonMember& m : *members) {
    if (m.name == name) return m.value;
  }
  return missing;
}

TEST(StrictJsonReader, BuildsTheTreeWithMembersInDocumentOrder) {
  const auto document = read_strict_json(
      R"({"zeta":[true,false,null],"alpha":"x\u0041\n\u00e9","mid":{"inner":[]}})");
  ASSERT_TRUE(document.ok()) << describe(document.error());

  const auto& members = std::get<JsonObject>(document->data);
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[0].name, "zeta");
  EXPECT_EQ(members[1].name, "alpha");
  EXPECT_EQ(members[2].name, "mid");

  const auto& flags = std::get<JsonArray>(members[0].value.data);
  ASSERT_EQ(flags.size(), 3u);
  EXPECT_EQ(std::get<bool>(flags[0].data), true);
  EXPECT_EQ(std::get<bool>(flags[1].data), false);
  EXPECT_TRUE(std::holds_alternative<std::nullptr_t>(flags[2].data));

  EXPECT_EQ(std::get<std::string>(members[1].value.data), "xA\n\xC3\xA9");
  EXPECT_TRUE(std::get<JsonArray>(member(members[2].value, "inner").data).empty());
}

// The reader must keep integers exact and leave every other number as text,
// so that the typed decoder can range-check integers and round floats once.
TEST(StrictJsonReader, ClassifiesNumbersAndKeepsTheirValue) {
  using Kind = JsonNumber::Kind;
  // One row per number: the kind expected, the exact integer for Unsigned or Negative kinds (zero
  // otherwise), and the text the reader must keep.
  struct Case {
    const char* text;
    Kind kind;
    std::uint64_t unsigned_value;
    std::int64_t signed_value;
    const char* kept_text;
  };
  // The rows sit on both edges of the 64-bit ranges: 18446744073709551615 is the largest uint64,
  // so one more becomes Other, and the same holds for one below the smallest int64.
  const Case cases[] = {
      {"0", Kind::Unsigned, 0, 0, "0"},
      {"255", Kind::Unsigned, 255, 0, "255"},
      {"18446744073709551615", Kind::Unsigned, std::numeric_limits<std::uint64_t>::max(), 0,
       "18446744073709551615"},
      {"18446744073709551616", Kind::Other, 0, 0, "18446744073709551616"},
      {"-1", Kind::Negative, 0, -1, "-1"},
      {"-9223372036854775808", Kind::Negative, 0, std::numeric_limits<std::int64_t>::min(),
       "-9223372036854775808"},
      {"-9223372036854775809", Kind::Other, 0, 0, "-9223372036854775809"},
      {"-0", Kind::Negative, 0, 0, "-0"},
      {"1.0", Kind::Other, 0, 0, "1.0"},
      {"1e2", Kind::Other, 0, 0, "1e2"},
      {"1E+2", Kind::Other, 0, 0, "1E+2"},
      {"-2.5e-3", Kind::Other, 0, 0, "-2.5e-3"},
      {"1e-400", Kind::Other, 0, 0, "1e-400"},  // underflows a double: still a number
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Each number is wrapped in an array, so every case goes through the same path, the first
    // element of a top-level array.
    const auto document = read_strict_json(std::string("[") + c.text + "]");
    ASSERT_TRUE(document.ok()) << describe(document.error());
    const auto& number = std::get<JsonNumber>(std::get<JsonArray>(document->data).at(0).data);
    EXPECT_EQ(number.kind, c.kind);
    EXPECT_EQ(number.unsigned_value, c.unsigned_value);
    EXPECT_EQ(number.signed_value, c.signed_value);
    EXPECT_EQ(number.text, c.kept_text);
  }
}

// nlohmann alone refuses numbers beyond a double's range; the reader keeps
// them, and they still mean an infinite float with the sign of the text.
TEST(StrictJsonReader, AcceptsNumbersBeyondDoubleRangeAsInfiniteFloats) {
  // A 1 followed by 400 zeros, an integer far beyond the range of a double.
  const std::string huge_integer = "1" + std::string(400, '0');
  const struct {
    std::string text;
    float expected;
  } cases[] = {
      {"1e400", std::numeric_limits<float>::infinity()},
      {"-1e400", -std::numeric_limits<float>::infinity()},
      {"1E+400", std::numeric_limits<float>::infinity()},
      {"2e308", std::numeric_limits<float>::infinity()},
      {"0.00000000001e320", std::numeric_limits<float>::infinity()},
      {huge_integer, std::numeric_limits<float>::infinity()},
      {"-" + huge_integer + ".5", -std::numeric_limits<float>::infinity()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    // Each huge number is tried on its own as the whole document, as an array element and as an
    // object member, since each of these places ends the number with a different byte.
    for (const std::string& document_text :
         {c.text, "[" + c.text + "]", "{\"n\":" + c.text + "}"}) {
      const auto document = read_strict_json(document_text);
      ASSERT_TRUE(document.ok()) << describe(document.error());
      const JsonValue* value = &*document;
      // Unwraps whichever container was built: the first element of an array, then the member "n"
      // of an object; for a bare number neither step applies.
      if (const auto* array = std::get_if<JsonArray>(&value->data)) value = &array->at(0);
      if (std::holds_alternative<JsonObject>(value->data)) value = &member(*value, "n");
      const auto& number = std::get<JsonNumber>(value->data);
      EXPECT_EQ(number.kind, JsonNumber::Kind::Other);
      // float_from_number_text must map the kept text to infinity with the sign of the text, even
      // for "0.00000000001e320", whose value is still about 1e309 and so beyond double range.
      EXPECT_EQ(float_from_number_text(number.text), c.expected);
    }
  }
}

// Numbers beyond double range are handled before nlohmann sees them; text
// inside strings that merely looks like such a number must stay untouched,
// also right after escaped quotes and backslashes.
TEST(StrictJsonReader, LeavesNumberLikeTextInStringsUntouched) {
  // Member names and strings hold text that looks like a huge number, some right after an escaped
  // quote or backslash; only items 1, 3 and 5 are real numbers.
  const auto document =
      read_strict_json(R"({"1e400":["1e400",1e400,"\"1e400",-1e400,"\\",1e400,"\\\"-1e400 "]})");
  ASSERT_TRUE(document.ok()) << describe(document.error());
  const auto& members = std::get<JsonObject>(document->data);
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(members[0].name, "1e400");
  const auto& items = std::get<JsonArray>(members[0].value.data);
  ASSERT_EQ(items.size(), 7u);
  EXPECT_EQ(std::get<std::string>(items[0].data), "1e400");
  EXPECT_EQ(std::get<std::string>(items[2].data), "\"1e400");
  EXPECT_EQ(std::get<std::string>(items[4].data), "\\");
  EXPECT_EQ(std::get<std::string>(items[6].data), "\\\"-1e400 ");
  // The odd positions are the three bare numbers; each must still read as an infinite float.
  for (const std::size_t i : {1u, 3u, 5u}) {
    SCOPED_TRACE(i);
    const auto& number = std::get<JsonNumber>(items[i].data);
    EXPECT_TRUE(std::isinf(float_from_number_text(number.text)));
  }
}

// The first loop shows that the four JSON white-space bytes are accepted before and after a value,
// alone or mixed.
TEST(StrictJsonReader, AcceptsOnlySpaceTabCarriageReturnAndLineFeedAroundTheValue) {
  for (const std::string padding : {" ", "\t", "\r", "\n", " \t\r\n\n"}) {
    SCOPED_TRACE(testing::PrintToString(padding));
    EXPECT_TRUE(read_strict_json("{}" + padding).ok());
    EXPECT_TRUE(read_strict_json(padding + "{}").ok());
    EXPECT_TRUE(read_strict_json(padding + "[1]" + padding).ok());
  }
  // Form feed, vertical tab, two non-ASCII byte sequences, a letter, a comma and a second value
  // are all refused after a valid value, and each as a Syntax error.
  for (const std::string trailing : {"\f", "\v", "\xC2\xA0", "\xE3\x80\x80", "x", ",", "{}"}) {
    SCOPED_TRACE(testing::PrintToString(trailing));
    const auto document = read_strict_json("{}" + trailing);
    ASSERT_FALSE(document.ok());
    EXPECT_EQ(describe(document.error()), "Syntax");
  }
}

TEST(StrictJsonReader, NestingBelowTheLimitIsAccepted) {
  // MAX_JSON_NESTING - 1 is the deepest nesting accepted; the static_assert fixes the limit at
  // 128, so 127 levels pass.
  constexpr int DEEPEST_ACCEPTED = MAX_JSON_NESTING - 1;
  static_assert(DEEPEST_ACCEPTED == 127);
  EXPECT_TRUE(read_strict_json(nested_arrays(DEEPEST_ACCEPTED)).ok());
  EXPECT_TRUE(read_strict_json(nested_objects(DEEPEST_ACCEPTED)).ok());
  // Mixes one object with 126 arrays, which is again 127 levels.
  EXPECT_TRUE(read_strict_json("{\"a\":" + nested_arrays(DEEPEST_ACCEPTED - 1) + "}").ok());
  // Siblings do not add up: many containers side by side at depth 127.
  EXPECT_TRUE(read_strict_json("[" + nested_arrays(DEEPEST_ACCEPTED - 1) + "," +
                               nested_arrays(DEEPEST_ACCEPTED - 1) + "]")
                  .ok());
}

// Each row gives a label for the trace, the input and the one error it must produce; the "s"
// suffix keeps embedded NUL bytes in the std::string.
TEST(StrictJsonReader, RefusesForbiddenBytesDuplicatesDeepNestingAndBadSyntax) {
  struct Case {
    const char* label;
    std::string text;
    JsonReadError error;
  };
  // The byte-order-mark rows show that a mark counts as ForbiddenByte only at the very first byte;
  // after a space, or in part, it is just a Syntax error.
  const std::vector<Case> cases = {
      // nlohmann would stop at the NUL and accept what came before it.
      {"NUL after a value", "{}\0garbage"s, JsonReadError::ForbiddenByte},
      {"NUL as trailing byte", "{}\0"s, JsonReadError::ForbiddenByte},
      {"NUL first", "\0{}"s, JsonReadError::ForbiddenByte},
      {"NUL inside a string", "[\"a\0b\"]"s, JsonReadError::ForbiddenByte},
      // nlohmann would skip a byte-order mark without a word.
      {"byte-order mark", "\xEF\xBB\xBF{}", JsonReadError::ForbiddenByte},
      {"byte-order mark before a scalar",
       "\xEF\xBB\xBF"
       "1",
       JsonReadError::ForbiddenByte},
      {"byte-order mark after a space", " \xEF\xBB\xBF{}", JsonReadError::Syntax},
      {"partial byte-order mark", "\xEF\xBB{}", JsonReadError::Syntax},

      {"duplicate member", R"({"a":1,"a":2})", JsonReadError::DuplicateMember},
      {"duplicate through an escape", R"({"a":1,"\u0061":2})", JsonReadError::DuplicateMember},
      {"duplicate non-ASCII name", R"({"\u00e9":1,"é":1})", JsonReadError::DuplicateMember},
      {"duplicate of another type", R"({"a":null,"b":0,"a":{}})", JsonReadError::DuplicateMember},
      {"duplicate in a nested object", R"([{"x":{"b":1,"b":1}}])", JsonReadError::DuplicateMember},

      {"128 nested arrays", nested_arrays(MAX_JSON_NESTING), JsonReadError::TooDeep},
      {"128 nested objects", nested_objects(MAX_JSON_NESTING), JsonReadError::TooDeep},
      {"128 mixed containers", "{\"a\":" + nested_arrays(MAX_JSON_NESTING - 1) + "}",
       JsonReadError::TooDeep},
      {"far too deep", nested_arrays(100000), JsonReadError::TooDeep},

      {"empty payload", "", JsonReadError::Syntax},
      {"only white space", " \n", JsonReadError::Syntax},
      {"two values", "{}{}", JsonReadError::Syntax},
      {"comment", "/*c*/{}", JsonReadError::Syntax},
      {"trailing comma", "[1,]", JsonReadError::Syntax},
      {"single quotes", "{'a':1}", JsonReadError::Syntax},
      {"leading plus", "[+1]", JsonReadError::Syntax},
      {"leading zero", "[01]", JsonReadError::Syntax},
      {"bare fraction", "[.5]", JsonReadError::Syntax},
      {"NaN", "[NaN]", JsonReadError::Syntax},
      {"Infinity", "[Infinity]", JsonReadError::Syntax},
      {"unclosed array", "[1", JsonReadError::Syntax},
      {"raw control in string", "[\"a\x01\"]", JsonReadError::Syntax},
      {"unknown escape", R"(["\x41"])", JsonReadError::Syntax},
      {"lone surrogate escape", R"(["\ud800"])", JsonReadError::Syntax},
      {"truncated UTF-8", "[\"\xC3\"]", JsonReadError::Syntax},
      {"overlong UTF-8", "[\"\xC0\xAF\"]", JsonReadError::Syntax},
      {"UTF-8 surrogate", "[\"\xED\xA0\x80\"]", JsonReadError::Syntax},
      {"UTF-8 beyond U+10FFFF", "[\"\xF4\x90\x80\x80\"]", JsonReadError::Syntax},
      // The handling of huge numbers must not turn these into valid input.
      {"huge number with a leading zero", "[01e400]", JsonReadError::Syntax},
      {"huge number glued to a word", "[1e400x]", JsonReadError::Syntax},
      {"huge number with two exponents", "[-1e400e1]", JsonReadError::Syntax},
      {"huge number as a member name", "{1e400:1}", JsonReadError::Syntax},
      {"huge numbers without a comma", "[1e400 1e400]", JsonReadError::Syntax},
  };
  // Compares the errors through describe so a mismatch prints both names.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto document = read_strict_json(c.text);
    ASSERT_FALSE(document.ok());
    EXPECT_EQ(describe(document.error()), describe(c.error));
  }
}

// Duplicate checks apply within one object only: the same name in sibling or nested objects, names
// that differ in case or by a trailing space, and an empty name used at two levels are all
// accepted.
TEST(StrictJsonReader, AllowsTheSameNameInDifferentObjects) {
  for (const char* text : {R"([{"a":1},{"a":1}])", R"({"a":{"a":{"a":1}}})",
                           R"({"a":1,"A":2,"a ":3})", R"({"":1,"b":{"":2}})"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(read_strict_json(text).ok());
  }
}

TEST(StrictJsonReader, AcceptsEscapedNulAndByteOrderMarkInsideStrings) {
  const auto document = read_strict_json("[\"a\\u0000b\",\"\xEF\xBB\xBF\"]");
  ASSERT_TRUE(document.ok()) << describe(document.error());
  const auto& items = std::get<JsonArray>(document->data);
  EXPECT_EQ(std::get<std::string>(items[0].data), "a\0b"s);
  EXPECT_EQ(std::get<std::string>(items[1].data), "\xEF\xBB\xBF");
}

}  // namespace
}  // namespace tandomar::native_protocol
