#include "bench/in_memory_streams.h"

#include <algorithm>

namespace tandomar::bench {

Result<std::size_t, os::OsError> RepeatingInput::read(std::span<char> buffer) {
  const std::size_t count = std::min(buffer.size(), bytes_.size() - position_);
  std::copy_n(bytes_.data() + position_, count, buffer.data());
  // Wrapping to 0 at the end makes the next read start the bytes over.
  position_ = (position_ + count) % bytes_.size();
  return count;
}

Result<void, os::OsError> DiscardingOutput::write_all(std::string_view bytes) {
  bytes_written += bytes.size();
  return {};
}

}  // namespace tandomar::bench
