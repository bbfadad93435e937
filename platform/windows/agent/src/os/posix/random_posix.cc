#include <sys/random.h>

#include <cerrno>

#include "os/posix/posix_process_services.h"

namespace tandomar::os {

Result<void, OsError> PosixRandomSource::fill(std::span<unsigned char> buffer) {
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    const ssize_t got = getrandom(buffer.data() + filled, buffer.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(OsError{static_cast<std::uint32_t>(errno)});
    }
    filled += static_cast<std::size_t>(got);
  }
  return {};
}

}  // namespace tandomar::os
