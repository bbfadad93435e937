/*
 * Checks next_code_point by decoding whole texts. Valid UTF-8 and encoded surrogates decode to
 * their code points. Overlong forms, values above U+10FFFF, impossible lead bytes, stray
 * continuations and cut sequences are refused one byte at a time.
 */
#include "common/utf8_decoding.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tandomar {
namespace {

using namespace std::string_literals;
using Decoded = std::vector<std::optional<char32_t>>;

// Every result of decoding the whole text, nullopt where a byte is refused.
Decoded decode_all(const std::string& text) {
  Decoded points;
  // The loop never moves i itself, so next_code_point must advance it. On success it moves by the
  // sequence's length, and on a refusal by one byte, as each case's count of BAD entries shows.
  for (std::size_t i = 0; i < text.size();) points.push_back(next_code_point(text, i));
  return points;
}

constexpr std::nullopt_t BAD = std::nullopt;

TEST(Utf8Decoding, DecodesUtf8AndWtf8SurrogatesAndRefusesTheRestOneByteAtATime) {
  // Each case lists one entry per decoded point or refused byte. For E2 C3 A9, E2 is refused alone
  // because C3 is not a continuation, and decoding resumes at C3, so C3 A9 gives 0xE9.
  const struct {
    const char* label;
    std::string text;
    Decoded points;
  } cases[] = {
      {"ASCII and NUL", "A\0~"s, {U'A', 0, U'~'}},
      {"shortest and longest two-byte forms", "\xC2\x80\xDF\xBF", {0x80, 0x7FF}},
      {"shortest and longest three-byte forms", "\xE0\xA0\x80\xEF\xBF\xBF", {0x800, 0xFFFF}},
      {"shortest and longest four-byte forms",
       "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
       {0x10000, 0x10FFFF}},
      {"encoded surrogates decode as themselves", "\xED\xA0\x80\xED\xBF\xBF", {0xD800, 0xDFFF}},
      {"overlong two-byte forms", "\xC0\x80\xC1\xBF", {BAD, BAD, BAD, BAD}},
      {"overlong three-byte form", "\xE0\x9F\xBF", {BAD, BAD, BAD}},
      {"overlong four-byte form", "\xF0\x8F\xBF\xBF", {BAD, BAD, BAD, BAD}},
      {"above U+10FFFF", "\xF4\x90\x80\x80", {BAD, BAD, BAD, BAD}},
      {"lead byte F5", "\xF5\x80\x80\x80", {BAD, BAD, BAD, BAD}},
      {"lead bytes F8 to FF", "\xF8\xFC\xFE\xFF", {BAD, BAD, BAD, BAD}},
      {"stray continuation bytes around an A", "\x80\x41\xBF", {BAD, U'A', BAD}},
      {"continuation missing before an A", "\xC3\x41", {BAD, U'A'}},
      {"three-byte sequence cut by an A", "\xE2\x82\x41", {BAD, BAD, U'A'}},
      {"two-byte sequence cut by the end", "A\xC3", {U'A', BAD}},
      {"four-byte sequence cut by the end", "\xF0\x9F\x98", {BAD, BAD, BAD}},
      {"a lead byte where a continuation belongs", "\xE2\xC3\xA9", {BAD, 0xE9}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Comparing whole vectors catches a wrong count as well as a wrong value.
    EXPECT_EQ(decode_all(c.text), c.points);
  }
}

}  // namespace
}  // namespace tandomar
