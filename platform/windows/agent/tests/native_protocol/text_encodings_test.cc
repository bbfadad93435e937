/*
 * Tests for the text encodings of the native protocol: UUID text, unpadded base64url and
 * lower-case hexadecimal. Each encoding has a parser that accepts exactly one spelling and returns
 * an empty optional for anything else, plus a formatter that writes that spelling. Most tests
 * round-trip, checking that what the parser accepts the formatter writes back unchanged. The
 * base64url decoder also takes a limit on the number of output bytes, and the tests pin down where
 * that limit falls.
 */
#include "native_protocol/text_encodings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tandomar::native_protocol {
namespace {

using namespace std::string_view_literals;
using Bytes = std::vector<std::uint8_t>;

// Copies the bytes of a text unchanged into a byte vector, so expected decodes can be written as
// ASCII.
Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// ---- UUID text ----------------------------------------------------------

TEST(UuidText, ParsesCanonicalTextInReadingOrder) {
  // The sixteen bytes come out in the order their digit pairs are read, with no reordering of the
  // first three groups.
  const std::optional<Uuid> uuid = parse_uuid_text("00112233-4455-4677-8899-aabbccddeeff");
  ASSERT_TRUE(uuid);
  EXPECT_EQ(*uuid, (Uuid{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x46, 0x77, 0x88, 0x99, 0xaa, 0xbb,
                         0xcc, 0xdd, 0xee, 0xff}));
}

// In the canonical text, index 14 is the first digit of the third group (the version) and index 19
// the first digit of the fourth group (the variant).
TEST(UuidText, AcceptsEveryVersionFromOneToEightAndTheFourVariantDigits) {
  for (const char version : std::string("12345678")) {
    for (const char variant : std::string("89ab")) {
      // A valid lower-case UUID whose version and variant digits are replaced in each pass, giving
      // 8 × 4 = 32 cases.
      std::string text = "6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b";
      text[14] = version;
      text[19] = variant;
      SCOPED_TRACE(text);
      const std::optional<Uuid> uuid = parse_uuid_text(text);
      ASSERT_TRUE(uuid);
      // Formatting the parsed value must give back the very same text, so version and variant
      // survive the round trip.
      EXPECT_EQ(format_uuid_text(*uuid), text);
    }
  }
}

TEST(UuidText, RefusesEveryOtherSpelling) {
  // Every entry differs from one accepted spelling in just one respect, including two that keep
  // the length of 36 bytes while holding a non-ASCII or NUL byte.
  const std::string_view texts[] = {
      "6F1C2A3B-4D5E-4F60-8A7B-9C0D1E2F3A4B"sv,        // upper case
      "6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4B"sv,        // one upper-case digit
      "6f1c2a3b-4d5e-0f60-8a7b-9c0d1e2f3a4b"sv,        // version 0
      "6f1c2a3b-4d5e-9f60-8a7b-9c0d1e2f3a4b"sv,        // version 9
      "6f1c2a3b-4d5e-af60-8a7b-9c0d1e2f3a4b"sv,        // version a
      "6f1c2a3b-4d5e-4f60-ca7b-9c0d1e2f3a4b"sv,        // variant c
      "6f1c2a3b-4d5e-4f60-7a7b-9c0d1e2f3a4b"sv,        // variant 7
      "6f1c2a3b-4d5e-4f60-Aa7b-9c0d1e2f3a4b"sv,        // variant A
      "{6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b}"sv,      // braces
      "6f1c2a3b4d5e4f608a7b9c0d1e2f3a4b"sv,            // no hyphens
      "6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f-a4b"sv,        // a fifth hyphen
      "6f1c2a3b4-d5e-4f60-8a7b-9c0d1e2f3a4b"sv,        // hyphen moved
      "6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4"sv,         // 35 characters
      "6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b0"sv,       // 37 characters
      "6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4g"sv,        // not hexadecimal
      "6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4 "sv,        // space
      "6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a\xC3\xA9"sv,  // non-ASCII, still 36 bytes
      "6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4\0"sv,       // NUL, still 36 bytes
      "urn:uuid:6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b"sv,
      ""sv,
  };
  for (const std::string_view text : texts) {
    SCOPED_TRACE(testing::PrintToString(std::string(text)));
    EXPECT_FALSE(parse_uuid_text(text));
  }
}

// Formats as 8-4-4-4-12 lower-case digits; the all-zero value shows that leading zeros are kept.
TEST(UuidText, FormatsEightFourFourFourTwelveInLowerCase) {
  EXPECT_EQ(format_uuid_text(Uuid{0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0xfe, 0xdc, 0xba,
                                  0x98, 0x76, 0x54, 0x32, 0x10}),
            "01234567-89ab-cdef-fedc-ba9876543210");
  EXPECT_EQ(format_uuid_text(Uuid{}), "00000000-0000-0000-0000-000000000000");
}

// ---- base64url ----------------------------------------------------------

TEST(Base64Url, DecodesUnpaddedUrlSafeText) {
  // Each row pairs unpadded base64url text with its bytes; lengths 2, 3 and 4 of text hold 1, 2
  // and 3 bytes.
  const struct {
    const char* text;
    Bytes bytes;
  } cases[] = {
      {"AA", {0x00}},
      {"AAA", {0x00, 0x00}},
      {"AAAA", {0x00, 0x00, 0x00}},
      {"Zg", bytes_of("f")},
      {"Zm8", bytes_of("fo")},
      {"Zm9v", bytes_of("foo")},
      {"Zm9vYg", bytes_of("foob")},
      {"Zm9vYmE", bytes_of("fooba")},
      {"Zm9vYmFy", bytes_of("foobar")},
      {"-_8", {0xfb, 0xff}},
      {"_w", {0xff}},
      {"AQIDBAUG", {1, 2, 3, 4, 5, 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // A limit of 64 bytes is far above every case here, so only the text decides.
    EXPECT_EQ(decode_base64url(c.text, 64), std::optional<Bytes>(c.bytes));
    EXPECT_EQ(encode_base64url(c.bytes), c.text);
  }
}

// Canonical means: no padding, only the URL-safe alphabet, no white space, no length of 1 modulo
// 4, and zero bits left over in the last character.
TEST(Base64Url, RefusesEveryNonCanonicalText) {
  const std::string_view texts[] = {
      "",       // nothing
      "A",      // length 1 modulo 4
      "AAAAA",  // length 1 modulo 4
      "AB",     // leftover bits not zero
      "AAB",    // leftover bits not zero
      "Zh",     // "f" with a stray low bit
      "AA==",   // padding
      "AA=",    // padding
      "Zm9vYg==",
      "+/8",  // standard alphabet
      "AA+A",
      "AA/A",
      "AA A",  // space
      "AA\n",  // line break
      "AA.",
      "\xC3\xA9\x41\x41",  // U+00E9 then AA: a letter outside the alphabet
      "AAA\xFF",           // a byte above 0x7F where a fourth letter belongs
      "AA\0A"sv,           // NUL
      " AA",               // leading space
      "AAAA\t",            // trailing tab
  };
  for (const std::string_view text : texts) {
    SCOPED_TRACE(testing::PrintToString(std::string(text)));
    // Each text must be refused even with room for 64 bytes.
    EXPECT_FALSE(decode_base64url(text, 64));
  }
}

// Shows that the limit applies to the decoded bytes and that exceeding it by one byte fails.
TEST(Base64Url, StopsAtTheOutputLimit) {
  const Bytes thirty_three(33, 0xA5);
  // 33 bytes are 11 groups of three, so 11 × 4 = 44 characters; 32 bytes give 10 × 4 + 3 = 43 and
  // 31 bytes give 10 × 4 + 2 = 42.
  const std::string text_33 = encode_base64url(thirty_three);  // 44 characters
  const std::string text_32 = encode_base64url(Bytes(thirty_three.begin(), thirty_three.end() - 1));
  const std::string text_31 = encode_base64url(Bytes(thirty_three.begin(), thirty_three.end() - 2));
  ASSERT_EQ(text_33.size(), 44u);
  ASSERT_EQ(text_32.size(), 43u);
  ASSERT_EQ(text_31.size(), 42u);

  EXPECT_EQ(decode_base64url(text_32, 32), std::optional<Bytes>(Bytes(32, 0xA5)));
  EXPECT_FALSE(decode_base64url(text_33, 32));
  EXPECT_EQ(decode_base64url(text_33, 33), std::optional<Bytes>(thirty_three));
  // Shorter than the limit is the caller's business.
  EXPECT_EQ(decode_base64url(text_31, 32), std::optional<Bytes>(Bytes(31, 0xA5)));
  // "AA" decodes to one byte, which is already more than a limit of zero.
  EXPECT_FALSE(decode_base64url("AA", 0));

  // The limit counts bytes, not text: 4096 bytes pass with 4096, not 4095.
  const std::string ticket = encode_base64url(Bytes(4096, 0x5A));
  ASSERT_TRUE(decode_base64url(ticket, 4096));
  EXPECT_EQ(decode_base64url(ticket, 4096)->size(), 4096u);
  EXPECT_FALSE(decode_base64url(ticket, 4095));
}

// Every run of 1 to 6 consecutive byte values, at every start from 0 to 255, covers each byte in
// each position within a group of three.
TEST(Base64Url, RoundTripsEveryByteValueAtEveryOffset) {
  Bytes all(256);
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint8_t>(i);
  for (std::size_t length = 1; length <= 6; ++length) {
    for (std::size_t start = 0; start + length <= all.size(); ++start) {
      const Bytes slice(all.begin() + static_cast<std::ptrdiff_t>(start),
                        all.begin() + static_cast<std::ptrdiff_t>(start + length));
      const std::string text = encode_base64url(slice);
      // Unpadded length is (4n + 2) / 3 in integer division: 1 byte gives 2 characters, 2 give 3,
      // 4 give 6.
      ASSERT_EQ(text.size(), (length * 4 + 2) / 3) << text;
      // The limit equals the exact length, the tightest limit that must still pass.
      ASSERT_EQ(decode_base64url(text, length), std::optional<Bytes>(slice)) << text;
    }
  }
}

// ---- Hexadecimal --------------------------------------------------------

TEST(HexText, WritesTwoLowerCaseDigitsPerByteHighNibbleFirst) {
  // Each byte gives its high nibble first, then its low nibble; an empty input gives an empty
  // text.
  EXPECT_EQ(encode_hex_lower(Bytes{0x00, 0xAB, 0xFF}), "00abff");
  EXPECT_EQ(encode_hex_lower(Bytes{0x0F, 0xF0, 0x12}), "0ff012");
  EXPECT_EQ(encode_hex_lower(Bytes{}), "");
}

}  // namespace
}  // namespace tandomar::native_protocol
