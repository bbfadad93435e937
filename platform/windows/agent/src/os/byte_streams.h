#ifndef TANDOMAR_OS_BYTE_STREAMS_H_
#define TANDOMAR_OS_BYTE_STREAMS_H_

#include <cstddef>
#include <span>
#include <string_view>

#include "common/result.h"
#include "os/os_error.h"

namespace tandomar::os {

// A raw byte stream such as standard input: no text translation.
class ByteInput {
 public:
  virtual ~ByteInput() = default;
  // Reads at most `buffer.size()` bytes. Returns 0 at end of input; a pipe
  // whose writing end was closed also reads as end of input.
  virtual Result<std::size_t, OsError> read(std::span<char> buffer) = 0;
};

// A raw byte stream such as standard output: no text translation and no
// buffering in user space, so every written byte has left the process.
class ByteOutput {
 public:
  virtual ~ByteOutput() = default;
  // Writes all of `bytes`, repeating short writes.
  virtual Result<void, OsError> write_all(std::string_view bytes) = 0;
  virtual Result<void, OsError> flush() = 0;
};

}  // namespace tandomar::os

#endif  // TANDOMAR_OS_BYTE_STREAMS_H_
