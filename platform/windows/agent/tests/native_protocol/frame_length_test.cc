#include "native_protocol/frame_length.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace tandomar::native_protocol {
namespace {

using namespace std::string_view_literals;

// Each length beside the bytes the browser puts before its payload: the
// least significant byte first, and bytes above 0x7F read as unsigned.
TEST(FrameLength, IsFourBytesLeastSignificantFirstBothWays) {
  struct Case {
    std::uint32_t length;
    std::string_view bytes;
  };
  const Case cases[] = {
      {0, "\x00\x00\x00\x00"sv},          {1, "\x01\x00\x00\x00"sv},
      {0x80, "\x80\x00\x00\x00"sv},       {32768, "\x00\x80\x00\x00"sv},
      {0x01020304, "\x04\x03\x02\x01"sv}, {0xFFFFFFFF, "\xff\xff\xff\xff"sv},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const FrameLength encoded = encode_frame_length(c.length);
    EXPECT_EQ(std::string(encoded.begin(), encoded.end()), c.bytes);
    EXPECT_EQ(decode_frame_length(
                  std::span<const char, FRAME_LENGTH_BYTES>(c.bytes.data(), FRAME_LENGTH_BYTES)),
              c.length);
  }
}

}  // namespace
}  // namespace tandomar::native_protocol
