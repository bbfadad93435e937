#ifndef TANDOMAR_NATIVE_PROTOCOL_FRAME_LENGTH_H_
#define TANDOMAR_NATIVE_PROTOCOL_FRAME_LENGTH_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// The length that starts every frame on the host's standard streams: 4
// bytes, least significant first, which is the byte order of every machine
// the browser and the host run on.
namespace tandomar::native_protocol {

inline constexpr std::size_t FRAME_LENGTH_BYTES = 4;

using FrameLength = std::array<char, FRAME_LENGTH_BYTES>;

FrameLength encode_frame_length(std::uint32_t length);
std::uint32_t decode_frame_length(std::span<const char, FRAME_LENGTH_BYTES> bytes);

}  // namespace tandomar::native_protocol

#endif  // TANDOMAR_NATIVE_PROTOCOL_FRAME_LENGTH_H_
