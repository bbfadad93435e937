/*
 * Waits with one poll() on the child's pipes for the given streams, then reads once from each
 * stream that is ready. Pipes that ended are closed, so later calls skip them. A timeout or a poll
 * failure returns with nothing read.
 */
#include "child_process/polled_reads.h"

#include <poll.h>

#include <algorithm>
#include <vector>

namespace tandomar::child_process {

bool read_available(ChildProcess& child,
                    std::initializer_list<std::pair<int, std::string*>> streams,
                    ChildProcess::Clock::time_point deadline) {
  std::vector<pollfd> fds;
  fds.reserve(streams.size());
  bool any_open = false;
  for (const auto& [descriptor, text] : streams) {
    const int fd = child.pipe_end(descriptor);
    any_open = any_open || fd >= 0;
    fds.push_back({fd, POLLIN, 0});  // poll passes over a closed one's -1
  }
  if (!any_open) return false;
  const auto remaining =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - ChildProcess::Clock::now())
          .count();
  // The time left is clamped at zero, so a deadline that has passed polls without waiting.
  if (poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(remaining, 0))) <= 0) {
    return true;
  }
  std::size_t i = 0;
  for (const auto& [descriptor, text] : streams) {
    // A hang-up also sets revents; read_some() then sees end of file and the pipe is closed.
    if (fds[i++].revents != 0 && !child.read_some(descriptor, *text)) child.close_pipe(descriptor);
  }
  return true;
}

}  // namespace tandomar::child_process
