#ifndef TANDOMAR_BENCH_IN_MEMORY_STREAMS_H_
#define TANDOMAR_BENCH_IN_MEMORY_STREAMS_H_

#include <cstddef>
#include <string>

#include "os/byte_streams.h"

// Standard streams that cost nothing, for in-process benchmarks.
namespace tandomar::bench {

// Hands out the same bytes over and over, never past their end in one read,
// as a pipe hands out one frame the browser wrote in one go.
class RepeatingInput final : public os::ByteInput {
 public:
  explicit RepeatingInput(std::string bytes) : bytes_(std::move(bytes)) {}
  Result<std::size_t, os::OsError> read(std::span<char> buffer) override;

 private:
  std::string bytes_;
  std::size_t position_ = 0;
};

// Counts what is written and keeps none of it.
class DiscardingOutput final : public os::ByteOutput {
 public:
  std::size_t bytes_written = 0;
  Result<void, os::OsError> write_all(std::string_view bytes) override;
  Result<void, os::OsError> flush() override { return {}; }
};

}  // namespace tandomar::bench

#endif  // TANDOMAR_BENCH_IN_MEMORY_STREAMS_H_
