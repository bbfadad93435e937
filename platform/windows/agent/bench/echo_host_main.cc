// The floor the host's round trips and start-up are measured against: the
// same framing with no work behind it. Reads a 4-byte little-endian length
// and that many bytes, writes both back in one write, until input ends.
// It decodes the length itself on purpose, rather than through
// native_protocol/frame_length.h: the floor links nothing of ours, so that
// it measures the pipes and the process alone. It builds for Windows as
// well, where its standard streams must be switched to binary.

#include <unistd.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace {

// Larger than any frame the benchmarks send; a longer one ends the echo.
constexpr std::size_t MAX_PAYLOAD_BYTES = 1 << 20;
char frame[4 + MAX_PAYLOAD_BYTES];

// 0 when the input ended before `size` bytes, 1 when they are all in.
int read_exactly(char* buffer, std::size_t size) {
  while (size > 0) {
    const ssize_t got = ::read(STDIN_FILENO, buffer, size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return 0;
    buffer += got;
    size -= static_cast<std::size_t>(got);
  }
  return 1;
}

bool write_all(const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(STDOUT_FILENO, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

int main() {
#ifdef _WIN32
  // Text mode would turn the bytes 0x0A into 0x0D 0x0A and stop at 0x1A.
  _setmode(STDIN_FILENO, _O_BINARY);
  _setmode(STDOUT_FILENO, _O_BINARY);
#endif
  while (read_exactly(frame, 4) == 1) {
    std::uint32_t length = 0;
    for (int i = 3; i >= 0; --i) length = (length << 8) | static_cast<std::uint8_t>(frame[i]);
    if (length > MAX_PAYLOAD_BYTES || read_exactly(frame + 4, length) == 0) return 1;
    if (!write_all(frame, 4 + static_cast<std::size_t>(length))) return 1;
  }
  return 0;
}
