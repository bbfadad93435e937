#ifndef TANDOMAR_OS_WIN32_WIN32_PROCESS_SERVICES_H_
#define TANDOMAR_OS_WIN32_WIN32_PROCESS_SERVICES_H_

#include "os/process_services.h"

namespace tandomar::os {

class Win32WallClock final : public WallClock {
 public:
  std::int64_t now_file_time() override;
};

class Win32MonotonicClock final : public MonotonicClock {
 public:
  std::chrono::nanoseconds now() override;
};

class Win32RandomSource final : public RandomSource {
 public:
  Result<void, OsError> fill(std::span<unsigned char> buffer) override;
};

class Win32Environment final : public Environment {
 public:
  std::optional<std::string> get(std::string_view name) override;
};

class Win32FileSystem final : public FileSystem {
 public:
  PathSyntax path_syntax() const override { return PathSyntax::Windows; }
  Result<FileMetadata, OsError> metadata(const std::string& path) override;
  Result<std::string, ReadFileError> read_file(const std::string& path,
                                               std::size_t max_bytes) override;
  Result<void, OsError> create_directories(const std::string& path) override;
  Result<void, OsError> write_file_in_place(const std::string& path,
                                            std::string_view content) override;
};

// A standard handle (STD_INPUT_HANDLE and the like), read or written with
// ReadFile/WriteFile: bytes pass untranslated, whatever the C runtime's mode.
class Win32StandardInput final : public ByteInput {
 public:
  Result<std::size_t, OsError> read(std::span<char> buffer) override;
};

class Win32StandardOutput final : public ByteOutput {
 public:
  Result<void, OsError> write_all(std::string_view bytes) override;
  // Nothing is buffered in the process. FlushFileBuffers is not called: on a
  // pipe it waits for the reader on Windows and fails under Wine.
  Result<void, OsError> flush() override { return {}; }
};

class Win32ThreadLauncher final : public ThreadLauncher {
 public:
  bool spawn_detached(const std::string& name, std::function<void()> body) override;
};

}  // namespace tandomar::os

#endif  // TANDOMAR_OS_WIN32_WIN32_PROCESS_SERVICES_H_
