#ifndef TANDOMAR_COMMON_BYTE_ARRAY_H_
#define TANDOMAR_COMMON_BYTE_ARRAY_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace tandomar {

// A fixed number of raw bytes: identifiers, keys, digests.
template <std::size_t N>
using ByteArray = std::array<std::uint8_t, N>;

// Ed25519 public keys and seeds, SHA-256 digests and the fingerprints made
// of them.
using Bytes32 = ByteArray<32>;

// The bytes of a string or a byte vector as an array, when there are
// exactly N of them.
template <std::size_t N, typename Bytes>
std::optional<ByteArray<N>> to_byte_array(const Bytes& bytes) {
  if (bytes.size() != N) return std::nullopt;
  ByteArray<N> out{};
  std::transform(bytes.begin(), bytes.end(), out.begin(),
                 [](auto byte) { return static_cast<std::uint8_t>(byte); });
  return out;
}

}  // namespace tandomar

#endif  // TANDOMAR_COMMON_BYTE_ARRAY_H_
