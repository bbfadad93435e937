/*
 * Checks that to_byte_array turns a string or a byte vector into a fixed-size array.
 */
#include "common/byte_array.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tandomar {
namespace {

TEST(ByteArrayTest, TakesExactlyTheArraysSize) {
  const std::string text("\x01\xFF\x80", 3);
  EXPECT_EQ(to_byte_array<3>(text), (ByteArray<3>{0x01, 0xFF, 0x80}));
  EXPECT_EQ(to_byte_array<2>(std::vector<std::uint8_t>{7, 9}), (ByteArray<2>{7, 9}));
  // Too few or too many bytes, an empty input included, give no array; the input is neither padded
  // nor cut.
  EXPECT_FALSE(to_byte_array<4>(text));
  EXPECT_FALSE(to_byte_array<2>(text));
  EXPECT_FALSE(to_byte_array<32>(std::string()));
}

}  // namespace
}  // namespace tandomar
