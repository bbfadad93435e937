#ifndef TANDOMAR_BENCH_BENCH_CHILD_H_
#define TANDOMAR_BENCH_BENCH_CHILD_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "child_process/child_process.h"

// A program under measurement, started with pipes on its standard input and
// output and standard error thrown away. The browser's side is kept as lean
// as it can be, one write per frame and blocking reads with no deadline and
// no standard error to poll, so that it adds as little as possible to the
// round trips of the host and of the echo floor.
namespace tandomar::bench {

class BenchChild {
 public:
  // Starts `argv` with LOCALAPPDATA set to `local_app_data`; nullptr if it
  // could not be started.
  static std::unique_ptr<BenchChild> start(const std::vector<std::string>& argv,
                                           const std::string& local_app_data);
  ~BenchChild() = default;
  BenchChild(const BenchChild&) = delete;
  BenchChild& operator=(const BenchChild&) = delete;

  // Writes bytes already framed; false once the program stopped reading.
  bool send(std::string_view frame);
  // Blocks until one whole frame has arrived and returns its payload, or
  // nullopt when the output ended first.
  std::optional<std::string> receive();

  // Closes the program's input, reads its output to the end and waits for
  // it; nullopt if waiting failed.
  std::optional<child_process::Ending> finish();

 private:
  explicit BenchChild(std::unique_ptr<child_process::ChildProcess> child)
      : child_(std::move(child)) {}

  std::unique_ptr<child_process::ChildProcess> child_;
  std::string pending_;
};

}  // namespace tandomar::bench

#endif  // TANDOMAR_BENCH_BENCH_CHILD_H_
