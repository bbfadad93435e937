#include "browser_peer/host_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <span>
#include <sstream>

#include "native_protocol/frame_length.h"

extern char** environ;

namespace tandomar::browser_peer {
namespace {

using Clock = std::chrono::steady_clock;
using native_protocol::decode_frame_length;
using native_protocol::encode_frame_length;
using native_protocol::FRAME_LENGTH_BYTES;
using native_protocol::FrameLength;

std::vector<std::string> merged_environment(const LaunchCommand& command) {
  std::map<std::string, std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text(*entry);
    const std::size_t equals = text.find('=');
    if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const auto& [name, value] : command.environment) {
    if (value) {
      variables[name] = *value;
    } else {
      variables.erase(name);
    }
  }
  std::vector<std::string> entries;
  entries.reserve(variables.size());
  for (const auto& [name, value] : variables) entries.push_back(name + '=' + value);
  return entries;
}

std::vector<char*> c_strings(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

void close_if_open(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

LaunchCommand linux_host(const std::string& program,
                         const std::optional<std::string>& local_app_data,
                         const std::vector<std::string>& arguments) {
  LaunchCommand command{{program}, {{"LOCALAPPDATA", local_app_data}}};
  command.argv.insert(command.argv.end(), arguments.begin(), arguments.end());
  return command;
}

LaunchCommand wine_host(const std::string& harness, const std::string& state_dir,
                        const std::string& exe, const std::optional<std::string>& local_app_data,
                        const std::vector<std::string>& arguments) {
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
  const FrameLength length = encode_frame_length(static_cast<std::uint32_t>(payload.size()));
  std::string frame(length.begin(), length.end());
  frame += payload;
  return frame;
}

std::optional<std::string> take_frame(std::string& bytes) {
  if (bytes.size() < FRAME_LENGTH_BYTES) return std::nullopt;
  const std::uint32_t length = decode_frame_length(
      std::span<const char, FRAME_LENGTH_BYTES>(bytes.data(), FRAME_LENGTH_BYTES));
  if (bytes.size() - FRAME_LENGTH_BYTES < length) return std::nullopt;
  std::string payload = bytes.substr(FRAME_LENGTH_BYTES, length);
  bytes.erase(0, FRAME_LENGTH_BYTES + length);
  return payload;
}

std::unique_ptr<HostProcess> HostProcess::start(const LaunchCommand& command) {
  int input[2] = {-1, -1}, output[2] = {-1, -1}, errors[2] = {-1, -1};
  if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0 ||
      pipe2(errors, O_CLOEXEC) != 0) {
    for (int* fd : {&input[0], &input[1], &output[0], &output[1], &errors[0], &errors[1]}) {
      close_if_open(*fd);
    }
    return nullptr;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
  if (command.working_folder) {
    posix_spawn_file_actions_addchdir_np(&actions, command.working_folder->c_str());
  }

  // The host gets a process group of its own: under Wine the Windows
  // program is a separate process, and only killing the group stops it.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);

  std::vector<std::string> argv = command.argv;
  std::vector<std::string> environment = merged_environment(command);
  std::vector<char*> argv_pointers = c_strings(argv);
  std::vector<char*> environment_pointers = c_strings(environment);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv_pointers[0], &actions, &attributes,
                                   argv_pointers.data(), environment_pointers.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(input[0]);
  ::close(output[1]);
  ::close(errors[1]);
  if (spawned != 0) {
    ::close(input[1]);
    ::close(output[0]);
    ::close(errors[0]);
    return nullptr;
  }
  return std::unique_ptr<HostProcess>(new HostProcess(pid, input[1], output[0], errors[0]));
}

HostProcess::HostProcess(pid_t pid, int input, int output, int errors)
    : pid_(pid), input_fd_(input), output_fd_(output), error_fd_(errors) {
  // A host that exits early must not kill the peer with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
}

HostProcess::~HostProcess() {
  if (!exit_status_) {
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  close_if_open(input_fd_);
  close_if_open(output_fd_);
  close_if_open(error_fd_);
}

bool HostProcess::send_bytes(std::string_view bytes) {
  while (!bytes.empty()) {
    if (input_fd_ < 0) return false;
    const ssize_t written = ::write(input_fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

void HostProcess::close_input() { close_if_open(input_fd_); }

void HostProcess::close_output() { close_if_open(output_fd_); }

bool HostProcess::pump(Clock::time_point deadline) {
  pollfd fds[2] = {{output_fd_, POLLIN, 0}, {error_fd_, POLLIN, 0}};
  if (output_fd_ < 0 && error_fd_ < 0) return false;
  const auto remaining =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (poll(fds, 2, static_cast<int>(std::max<long long>(remaining, 0))) <= 0) return true;
  const std::pair<int*, std::string*> streams[2] = {{&output_fd_, &output_},
                                                    {&error_fd_, &errors_}};
  for (int i = 0; i < 2; ++i) {
    if (fds[i].revents == 0) continue;
    char buffer[65536];
    const ssize_t got = ::read(*streams[i].first, buffer, sizeof buffer);
    if (got > 0) {
      streams[i].second->append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      close_if_open(*streams[i].first);
    }
  }
  return true;
}

std::optional<std::string> HostProcess::receive_frame(std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    if (std::optional<std::string> payload = take_frame(output_)) return payload;
    if (output_fd_ < 0 || Clock::now() >= deadline) return std::nullopt;
    pump(deadline);
  }
}

std::optional<std::string> HostProcess::receive_line(std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    const std::size_t end = output_.find('\n');
    if (end != std::string::npos) {
      std::string line = output_.substr(0, end);
      output_.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    if (output_fd_ < 0 || Clock::now() >= deadline) return std::nullopt;
    pump(deadline);
  }
}

std::optional<std::size_t> HostProcess::peak_resident_bytes() const {
  if (exit_status_) return std::nullopt;
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    std::istringstream fields(line);
    std::string name;
    std::size_t kibibytes = 0;
    if (fields >> name >> kibibytes && name == "VmHWM:") return kibibytes * 1024;
  }
  return std::nullopt;
}

std::optional<int> HostProcess::wait_for_exit(std::chrono::milliseconds timeout) {
  if (exit_status_) return exit_status_;  // collected already
  const Clock::time_point deadline = Clock::now() + timeout;
  while ((output_fd_ >= 0 || error_fd_ >= 0) && Clock::now() < deadline) pump(deadline);
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return exit_status_;
    }
    if (Clock::now() >= deadline) return std::nullopt;
    usleep(10'000);
  }
}

}  // namespace tandomar::browser_peer
