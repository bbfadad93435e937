#ifndef TANDOMAR_OS_READ_AT_MOST_H_
#define TANDOMAR_OS_READ_AT_MOST_H_

#include <cstddef>
#include <span>
#include <string>

#include "common/result.h"
#include "os/file_system.h"

namespace tandomar::os {

// The bounded read of FileSystem::read_file over a platform's own read call:
// `read_some` fills a prefix of the buffer it is given and returns how many
// bytes it read, 0 at the end of the file.
template <typename ReadSome>
Result<std::string, ReadFileError> read_at_most(std::size_t max_bytes, ReadSome read_some) {
  std::string content;
  char chunk[4096];
  while (content.size() <= max_bytes) {
    const std::size_t room = max_bytes - content.size();
    const std::size_t wanted = room < sizeof chunk ? room + 1 : sizeof chunk;
    const Result<std::size_t, OsError> got = read_some(std::span<char>(chunk, wanted));
    if (!got) return fail(ReadFileError{got.error()});
    if (*got == 0) return content;
    content.append(chunk, *got);
  }
  return fail(ReadFileError{FileTooLarge{}});
}

}  // namespace tandomar::os

#endif  // TANDOMAR_OS_READ_AT_MOST_H_
