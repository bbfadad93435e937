#ifndef TANDOMAR_OS_POSIX_POSIX_PROCESS_SERVICES_H_
#define TANDOMAR_OS_POSIX_POSIX_PROCESS_SERVICES_H_

#include "os/process_services.h"

namespace tandomar::os {

class PosixWallClock final : public WallClock {
 public:
  std::int64_t now_file_time() override;
};

class PosixMonotonicClock final : public MonotonicClock {
 public:
  std::chrono::nanoseconds now() override;
};

class PosixRandomSource final : public RandomSource {
 public:
  Result<void, OsError> fill(std::span<unsigned char> buffer) override;
};

class PosixEnvironment final : public Environment {
 public:
  std::optional<std::string> get(std::string_view name) override;
};

class PosixFileSystem final : public FileSystem {
 public:
  PathSyntax path_syntax() const override { return PathSyntax::Posix; }
  Result<FileMetadata, OsError> metadata(const std::string& path) override;
  Result<std::string, ReadFileError> read_file(const std::string& path,
                                               std::size_t max_bytes) override;
  Result<void, OsError> create_directories(const std::string& path) override;
  Result<void, OsError> write_file_in_place(const std::string& path,
                                            std::string_view content) override;
};

// A file descriptor read without any buffering of our own.
class PosixDescriptorInput final : public ByteInput {
 public:
  explicit PosixDescriptorInput(int fd) : fd_(fd) {}
  Result<std::size_t, OsError> read(std::span<char> buffer) override;

 private:
  int fd_;
};

// A file descriptor written without any buffering of our own. SIGPIPE must
// be ignored so that a closed reader shows up as an error value.
class PosixDescriptorOutput final : public ByteOutput {
 public:
  explicit PosixDescriptorOutput(int fd) : fd_(fd) {}
  Result<void, OsError> write_all(std::string_view bytes) override;
  Result<void, OsError> flush() override { return {}; }

 private:
  int fd_;
};

class PosixThreadLauncher final : public ThreadLauncher {
 public:
  bool spawn_detached(const std::string& name, std::function<void()> body) override;
};

}  // namespace tandomar::os

#endif  // TANDOMAR_OS_POSIX_POSIX_PROCESS_SERVICES_H_
