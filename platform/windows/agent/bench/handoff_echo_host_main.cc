// The echo floor with the host's thread hand-off in it: a reader thread
// reads each frame (4-byte length, then the payload) and hands it to the
// main thread over the host's own channel, waiting as the host's main loop
// waits; the main thread writes it back. Between this and the plain echo
// host lies what the host's design costs before any work is done.

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "native_host/channel.h"

namespace {

using tandomar::native_host::ReceiveStatus;

constexpr std::chrono::milliseconds RECEIVE_POLL_INTERVAL(100);

bool read_exactly(char* buffer, std::size_t size) {
  while (size > 0) {
    const ssize_t got = ::read(STDIN_FILENO, buffer, size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    buffer += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

bool write_all(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += static_cast<std::size_t>(written);
  }
  return true;
}

void read_frames(tandomar::native_host::Sender<std::string> frames) {
  for (;;) {
    std::string frame(4, '\0');
    if (!read_exactly(frame.data(), 4)) return;
    // Decoded here on purpose, as the plain echo host does: the floor
    // keeps to the hand-off and links nothing else of ours.
    std::uint32_t length = 0;
    for (int i = 3; i >= 0; --i) length = (length << 8) | static_cast<std::uint8_t>(frame[i]);
    frame.resize(4 + static_cast<std::size_t>(length));
    if (!read_exactly(frame.data() + 4, length) || !frames.send(std::move(frame))) return;
  }
}

}  // namespace

int main() {
  auto [sender, receiver] = tandomar::native_host::make_channel<std::string>();
  std::thread reader(read_frames, std::move(sender));
  for (;;) {
    auto [status, frame] = receiver.receive_for(RECEIVE_POLL_INTERVAL);
    if (status == ReceiveStatus::TimedOut) continue;
    if (status == ReceiveStatus::Disconnected || !write_all(*frame)) break;
  }
  reader.join();
  return 0;
}
