#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "os/posix/posix_process_services.h"
#include "os/read_at_most.h"

namespace tandomar::os {
namespace {

OsError last_error() { return OsError{static_cast<std::uint32_t>(errno)}; }

// Closes a descriptor on every path out of a function.
class ScopedDescriptor {
 public:
  explicit ScopedDescriptor(int fd) : fd_(fd) {}
  ScopedDescriptor(const ScopedDescriptor&) = delete;
  ScopedDescriptor& operator=(const ScopedDescriptor&) = delete;
  ~ScopedDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now and reports the outcome, which matters after writing.
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

bool is_directory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

Result<FileMetadata, OsError> PosixFileSystem::metadata(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return fail(last_error());
  return FileMetadata{S_ISREG(info.st_mode), static_cast<std::uint64_t>(info.st_size)};
}

Result<std::string, ReadFileError> PosixFileSystem::read_file(const std::string& path,
                                                              std::size_t max_bytes) {
  ScopedDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return fail(ReadFileError{last_error()});
  return read_at_most(max_bytes, [&file](std::span<char> buffer) -> Result<std::size_t, OsError> {
    for (;;) {
      const ssize_t got = ::read(file.get(), buffer.data(), buffer.size());
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) return fail(last_error());
    }
  });
}

Result<void, OsError> PosixFileSystem::create_directories(const std::string& path) {
  // Create each prefix that ends before a separator, then the path itself.
  for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string prefix = path.substr(0, end);
    if (!prefix.empty() && ::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
      return fail(last_error());
    }
    if (end == std::string::npos) break;
  }
  if (!is_directory(path)) return fail(OsError{ENOTDIR});
  return {};
}

Result<void, OsError> PosixFileSystem::write_file_in_place(const std::string& path,
                                                           std::string_view content) {
  ScopedDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (file.get() < 0) return fail(last_error());
  while (!content.empty()) {
    const ssize_t written = ::write(file.get(), content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(last_error());
    }
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  if (!file.close()) return fail(last_error());
  return {};
}

}  // namespace tandomar::os
