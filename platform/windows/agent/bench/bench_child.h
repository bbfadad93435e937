#ifndef TANDOMAR_BENCH_BENCH_CHILD_H_
#define TANDOMAR_BENCH_BENCH_CHILD_H_

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A program under measurement, started with pipes on its standard input and
// output and standard error thrown away. The browser's side is kept as lean
// as it can be, one write per frame and blocking reads, so that it adds as
// little as possible to the round trips of the host and of the echo floor.
namespace tandomar::bench {

class BenchChild {
 public:
  // Starts `argv` with LOCALAPPDATA set to `local_app_data`; nullptr if it
  // could not be started.
  static std::unique_ptr<BenchChild> start(const std::vector<std::string>& argv,
                                           const std::string& local_app_data);
  ~BenchChild();
  BenchChild(const BenchChild&) = delete;
  BenchChild& operator=(const BenchChild&) = delete;

  // Writes bytes already framed; false once the program stopped reading.
  bool send(std::string_view frame);
  // Blocks until one whole frame has arrived and returns its payload, or
  // nullopt when the output ended first.
  std::optional<std::string> receive();

  struct Ending {
    int exit_status = -1;
    long peak_resident_kib = 0;  // the program's own, from wait4
  };
  // Closes the program's input, reads its output to the end and waits for
  // it; nullopt if waiting failed.
  std::optional<Ending> finish();

 private:
  BenchChild(pid_t pid, int input, int output) : pid_(pid), input_fd_(input), output_fd_(output) {}

  pid_t pid_;
  int input_fd_;
  int output_fd_;
  std::string pending_;
  bool finished_ = false;
};

}  // namespace tandomar::bench

#endif  // TANDOMAR_BENCH_BENCH_CHILD_H_
