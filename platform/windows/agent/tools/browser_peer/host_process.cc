/*
 * Connects to the host the way a browser does. A LaunchCommand names the program and environment,
 * and start() spawns it in its own process group with pipes on standard input, output and error.
 * Frames travel as a length prefix followed by the payload. Standard output gathers in output_ and
 * standard error in errors_, both filled only by pump(), which waits at most until a given
 * deadline. receive_frame() and receive_line() both consume output_, so bytes that one of them
 * takes are gone for the other.
 */
#include "browser_peer/host_process.h"

#include <unistd.h>

#include <cstdint>
#include <span>

#include "child_process/polled_reads.h"
#include "native_protocol/frame_length.h"

namespace tandomar::browser_peer {

using child_process::ChildProcess;
using child_process::Direction;
using child_process::Pipe;
using native_protocol::decode_frame_length;
using native_protocol::encode_frame_length;
using native_protocol::FRAME_LENGTH_BYTES;
using native_protocol::FrameLength;

LaunchCommand linux_host(const std::string& program,
                         const std::optional<std::string>& local_app_data,
                         const std::vector<std::string>& arguments) {
  // A nullopt value removes LOCALAPPDATA from the inherited environment instead of setting it.
  LaunchCommand command{{program}, {{"LOCALAPPDATA", local_app_data}}};
  command.argv.insert(command.argv.end(), arguments.begin(), arguments.end());
  return command;
}

LaunchCommand wine_host(const std::string& harness, const std::string& state_dir,
                        const std::string& exe, const std::optional<std::string>& local_app_data,
                        const std::vector<std::string>& arguments) {
  // With no environment edits the harness inherits ours, and the LOCALAPPDATA choice travels as
  // its options instead: harness exec state_dir, then --localappdata X or --no-localappdata, then
  // exe and its arguments.
  LaunchCommand command{{harness, "exec", state_dir}, {}};
  if (local_app_data) {
    command.argv.insert(command.argv.end(), {"--localappdata", *local_app_data});
  } else {
    command.argv.push_back("--no-localappdata");
  }
  command.argv.push_back(exe);
  command.argv.insert(command.argv.end(), arguments.begin(), arguments.end());
  return command;
}

std::string encode_frame(std::string_view payload) {
  // The payload size is narrowed to 32 bits before it is encoded.
  const FrameLength length = encode_frame_length(static_cast<std::uint32_t>(payload.size()));
  std::string frame(length.begin(), length.end());
  frame += payload;
  return frame;
}

std::optional<std::string> take_frame(std::string& bytes) {
  if (bytes.size() < FRAME_LENGTH_BYTES) return std::nullopt;
  const std::uint32_t length = decode_frame_length(
      std::span<const char, FRAME_LENGTH_BYTES>(bytes.data(), FRAME_LENGTH_BYTES));
  // The subtraction cannot wrap because the first check guarantees the prefix is present. With a
  // prefix saying 5 and only 3 payload bytes buffered, nothing is taken and the caller reads more.
  if (bytes.size() - FRAME_LENGTH_BYTES < length) return std::nullopt;
  std::string payload = bytes.substr(FRAME_LENGTH_BYTES, length);
  // Only this frame is removed, so the bytes of a following frame stay at the front for the next
  // call.
  bytes.erase(0, FRAME_LENGTH_BYTES + length);
  return payload;
}

std::unique_ptr<HostProcess> HostProcess::start(const LaunchCommand& command) {
  std::unique_ptr<ChildProcess> child =
      ChildProcess::start({.argv = command.argv,
                           .environment = command.environment,
                           .working_folder = command.working_folder,
                           .own_process_group = true,
                           .descriptors = {{STDIN_FILENO, Pipe{Direction::ToChild}},
                                           {STDOUT_FILENO, Pipe{Direction::FromChild}},
                                           {STDERR_FILENO, Pipe{Direction::FromChild}}}});
  // Any spawn failure, including an empty argv, yields nullptr.
  if (!child) return nullptr;
  return std::unique_ptr<HostProcess>(new HostProcess(std::move(child)));
}

bool HostProcess::send_bytes(std::string_view bytes) {
  // Fails once close_input() has run, and also when the host stopped reading, since the child's
  // start ignores SIGPIPE.
  return child_->write_all(STDIN_FILENO, bytes);
}

void HostProcess::close_input() { child_->close_pipe(STDIN_FILENO); }

void HostProcess::close_output() { child_->close_pipe(STDOUT_FILENO); }

bool HostProcess::pump(ChildProcess::Clock::time_point deadline) {
  return child_process::read_available(
      *child_, {{STDOUT_FILENO, &output_}, {STDERR_FILENO, &errors_}}, deadline);
}

std::optional<std::string> HostProcess::receive_frame(std::chrono::milliseconds timeout) {
  const ChildProcess::Clock::time_point deadline = ChildProcess::Clock::now() + timeout;
  for (;;) {
    // Frames already buffered come first, so they are still returned after the output ended or the
    // deadline passed.
    if (std::optional<std::string> payload = take_frame(output_)) return payload;
    // pump() closes our end of stdout when the host ends it, so -1 here means no more frames can
    // come.
    if (child_->pipe_end(STDOUT_FILENO) < 0 || ChildProcess::Clock::now() >= deadline) {
      return std::nullopt;
    }
    // pump() may return with nothing read, at the deadline or when only stderr woke it, and the
    // loop then checks again.
    pump(deadline);
  }
}

std::optional<std::string> HostProcess::receive_line(std::chrono::milliseconds timeout) {
  const ChildProcess::Clock::time_point deadline = ChildProcess::Clock::now() + timeout;
  for (;;) {
    const std::size_t end = output_.find('\n');
    if (end != std::string::npos) {
      std::string line = output_.substr(0, end);
      output_.erase(0, end + 1);
      // A CR LF ending is trimmed to the same bare line as an LF ending.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    if (child_->pipe_end(STDOUT_FILENO) < 0 || ChildProcess::Clock::now() >= deadline) {
      return std::nullopt;
    }
    pump(deadline);
  }
}

std::optional<int> HostProcess::wait_for_exit(std::chrono::milliseconds timeout) {
  // Once the exit has been collected, its status is returned even with a zero timeout.
  if (child_->ending()) return child_->ending()->exit_status;  // collected already
  const ChildProcess::Clock::time_point deadline = ChildProcess::Clock::now() + timeout;
  // Draining both pipes until they end keeps the host from blocking on a full pipe before it can
  // exit, and completes output_ and errors_.
  while (ChildProcess::Clock::now() < deadline && pump(deadline)) {
  }
  // This reuses the same deadline, so the whole call waits about `timeout` at most.
  const std::optional<child_process::Ending> ending = child_->wait_until(deadline);
  if (!ending) return std::nullopt;
  return ending->exit_status;
}

}  // namespace tandomar::browser_peer
