#include <unistd.h>

#include <cerrno>

#include "os/posix/posix_process_services.h"

namespace tandomar::os {

Result<std::size_t, OsError> PosixDescriptorInput::read(std::span<char> buffer) {
  for (;;) {
    const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno == EINTR) continue;
    return fail(OsError{static_cast<std::uint32_t>(errno)});
  }
}

Result<void, OsError> PosixDescriptorOutput::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(OsError{static_cast<std::uint32_t>(errno)});
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

}  // namespace tandomar::os
