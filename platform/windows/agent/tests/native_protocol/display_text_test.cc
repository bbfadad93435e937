/*
 * Tests three display-name predicates on raw UTF-8 bytes. has_visible_content says whether
 * anything besides white space is present. contains_control_character flags control, line-breaking
 * and direction-changing characters, and any malformed UTF-8. In every row here,
 * is_valid_display_name holds exactly when the text is visible, free of such characters, and at
 * most MAX_DISPLAY_NAME_BYTES long.
 */
#include "native_protocol/display_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tandomar::native_protocol {
namespace {

using namespace std::string_literals;

// Builds `times` copies of `unit`, so that exact byte counts can be reached with multibyte
// characters.
std::string repeat(const std::string& unit, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += unit;
  return text;
}

TEST(DisplayName, JudgesVisibilityControlsAndLength) {
  // The length rows count bytes, not characters: 64 two-byte characters make 128 bytes and pass,
  // while 43 three-byte characters make 129 and fail. U+00A0 and U+3000 count as white space but
  // not as controls, so they may surround a name, and surrounding spaces need no trimming.
  // Malformed rows are visible and control at once.
  const struct {
    const char* label;
    std::string text;
    bool visible;
    bool control;
    bool valid;
  } cases[] = {
      {"plain name", "Ada", true, false, true},
      {"inner spaces", "Front  desk  PC", true, false, true},
      {"surrounding spaces", "  Ada  ", true, false, true},
      {"128 bytes with inner spaces", "Front desk " + std::string(117, 'x'), true, false, true},
      {"129 bytes", std::string(129, 'x'), true, false, false},
      {"64 two-byte characters", repeat("\xC3\xA9", 64), true, false, true},
      {"43 three-byte characters, 129 bytes", repeat("\xE2\x82\xAC", 43), true, false, false},
      {"empty", "", false, false, false},
      {"only spaces", "    ", false, false, false},
      {"only U+00A0", "\xC2\xA0\xC2\xA0", false, false, false},
      {"only U+3000", "\xE3\x80\x80", false, false, false},
      {"only U+2028 and U+205F", "\xE2\x80\xA8\xE2\x81\x9F", false, true, false},
      {"U+00A0 around a name",
       "\xC2\xA0"
       "Ada\xE3\x80\x80",
       true, false, true},
      {"zero-width space is visible", "\xE2\x80\x8B", true, false, true},
      {"tab inside", "Ada\tB", true, true, false},
      {"line feed inside", "Ada\nB", true, true, false},
      {"carriage return at the end", "Ada\r", true, true, false},
      {"only a tab", "\t", false, true, false},
      {"NUL inside", "Ada\0B"s, true, true, false},
      {"U+001F", "Ada\x1f", true, true, false},
      {"U+007E is fine", "Ada~", true, false, true},
      {"U+007F", "Ada\x7f", true, true, false},
      {"U+0080", "Ada\xC2\x80", true, true, false},
      {"U+0085", "Ada\xC2\x85", true, true, false},
      {"U+009F", "Ada\xC2\x9F", true, true, false},
      {"U+00A0 is not a control",
       "Ada\xC2\xA0"
       "B",
       true, false, true},
      {"emoji", "Ada \xF0\x9F\x98\x80", true, false, true},
      // Names that would break the line or reorder what the local user reads.
      {"U+2028 line separator", "Ada\xE2\x80\xA8Support", true, true, false},
      {"U+2029 paragraph separator", "Ada\xE2\x80\xA9Support", true, true, false},
      {"U+202A left-to-right embedding",
       "\xE2\x80\xAA"
       "Ada",
       true, true, false},
      {"U+202E right-to-left override", "Ada\xE2\x80\xAEtroppuS", true, true, false},
      {"U+2066 left-to-right isolate",
       "\xE2\x81\xA6"
       "Ada",
       true, true, false},
      {"U+2069 pop directional isolate", "Ada\xE2\x81\xA9", true, true, false},
      {"U+2065, beside the isolates, is fine", "Ada\xE2\x81\xA5", true, false, true},
      {"U+202F narrow no-break space is fine",
       "Ada\xE2\x80\xAF"
       "B",
       true, false, true},
      {"right-to-left letters are fine", "\xD7\x90\xD7\x93\xD7\x94", true, false, true},
      // Not UTF-8: never a name, and never mistaken for white space.
      {"a stray continuation byte", "Ada\xA0", true, true, false},
      {"only a stray U+0085 byte", "\x85", true, true, false},
      {"a sequence cut by the end", "Ada\xE2\x80", true, true, false},
      {"an overlong space", "Ada\xC0\xA0", true, true, false},
      {"an encoded surrogate", "Ada\xED\xA0\x80", true, true, false},
  };
  // Every row checks all three predicates, pinning both the parts and how is_valid_display_name
  // combines them.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(has_visible_content(c.text), c.visible);
    EXPECT_EQ(contains_control_character(c.text), c.control);
    EXPECT_EQ(is_valid_display_name(c.text), c.valid);
  }
  // "Front desk " is 11 bytes, plus 117 makes 128. Tying that row to the constant means a changed
  // MAX_DISPLAY_NAME_BYTES fails here instead of silently shifting the boundary rows.
  ASSERT_EQ(("Front desk " + std::string(117, 'x')).size(), MAX_DISPLAY_NAME_BYTES);
}

}  // namespace
}  // namespace tandomar::native_protocol
