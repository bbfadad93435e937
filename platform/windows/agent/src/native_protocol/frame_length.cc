/*
 * Converts frame lengths to and from four bytes, lowest byte first, whatever the machine's own
 * byte order.
 */
#include "native_protocol/frame_length.h"

namespace tandomar::native_protocol {

FrameLength encode_frame_length(std::uint32_t length) {
  FrameLength bytes{};
  for (std::size_t i = 0; i < FRAME_LENGTH_BYTES; ++i) {
    bytes[i] = static_cast<char>((length >> (8 * i)) & 0xFF);
  }
  return bytes;
}

std::uint32_t decode_frame_length(std::span<const char, FRAME_LENGTH_BYTES> bytes) {
  std::uint32_t length = 0;
  // Counting down puts the first byte lowest: bytes 01 02 00 00 read as 0x0201.
  for (std::size_t i = FRAME_LENGTH_BYTES; i-- > 0;) {
    length = (length << 8) | static_cast<std::uint8_t>(bytes[i]);
  }
  return length;
}

}  // namespace tandomar::native_protocol
