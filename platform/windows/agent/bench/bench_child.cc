/*
 * Runs a measured program with pipes on its standard input and output and standard error sent to
 * the null device, then exchanges frames with it. Call start first, then send and receive in any
 * interleaving; finish closes the input, drains the output and waits for the program, so no pipe
 * is used after it.
 */
#include "bench/bench_child.h"

#include <unistd.h>

#include "browser_peer/host_process.h"

namespace tandomar::bench {

using child_process::ChildProcess;
using child_process::Direction;
using child_process::Pipe;

std::unique_ptr<BenchChild> BenchChild::start(const std::vector<std::string>& argv,
                                              const std::string& local_app_data) {
  std::unique_ptr<ChildProcess> child =
      ChildProcess::start({.argv = argv,
                           .environment = {{"LOCALAPPDATA", local_app_data}},
                           .descriptors = {{STDIN_FILENO, Pipe{Direction::ToChild}},
                                           {STDOUT_FILENO, Pipe{Direction::FromChild}},
                                           {STDERR_FILENO, child_process::NullDevice{}}}});
  if (!child) return nullptr;
  return std::unique_ptr<BenchChild>(new BenchChild(std::move(child)));
}

bool BenchChild::send(std::string_view frame) { return child_->write_all(STDIN_FILENO, frame); }

std::optional<std::string> BenchChild::receive() {
  for (;;) {
    // A frame already buffered from an earlier read is returned before blocking, and any bytes
    // past it stay in pending_ for the next call.
    if (std::optional<std::string> payload = browser_peer::take_frame(pending_)) return payload;
    if (!child_->read_some(STDOUT_FILENO, pending_)) return std::nullopt;
  }
}

std::optional<child_process::Ending> BenchChild::finish() {
  child_->close_pipe(STDIN_FILENO);
  std::string rest;
  while (child_->read_some(STDOUT_FILENO, rest)) rest.clear();
  child_->close_pipe(STDOUT_FILENO);
  return child_->wait();
}

}  // namespace tandomar::bench
