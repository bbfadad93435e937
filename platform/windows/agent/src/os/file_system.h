#ifndef TANDOMAR_OS_FILE_SYSTEM_H_
#define TANDOMAR_OS_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "common/result.h"
#include "os/os_error.h"

namespace tandomar::os {

struct FileMetadata {
  bool is_regular_file = false;
  std::uint64_t size = 0;
};

// The file holds more bytes than the reader takes.
struct FileTooLarge {
  bool operator==(const FileTooLarge&) const = default;
};

using ReadFileError = std::variant<OsError, FileTooLarge>;

// How a platform spells paths: POSIX separates with "/" alone; Windows with
// a backslash or "/", and begins absolute paths with a drive or a server.
enum class PathSyntax : std::uint8_t { Posix, Windows };

// Files addressed by UTF-8 paths in the platform's own syntax.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  virtual PathSyntax path_syntax() const = 0;

  // Metadata of the entry at `path`, following links.
  virtual Result<FileMetadata, OsError> metadata(const std::string& path) = 0;
  // The content of the file at `path` if it holds at most `max_bytes`.
  // Reading stops one byte past the bound, so that a file that grows while
  // it is read costs no more than that.
  virtual Result<std::string, ReadFileError> read_file(const std::string& path,
                                                       std::size_t max_bytes) = 0;
  // Creates `path` and every missing folder above it; an existing folder is
  // fine.
  virtual Result<void, OsError> create_directories(const std::string& path) = 0;
  // Creates the file or truncates it, writes all of `content` and closes it.
  // There is no temporary file: the file is rewritten in place, and other
  // processes may read, write or delete it meanwhile.
  virtual Result<void, OsError> write_file_in_place(const std::string& path,
                                                    std::string_view content) = 0;
};

}  // namespace tandomar::os

#endif  // TANDOMAR_OS_FILE_SYSTEM_H_
