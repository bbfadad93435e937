#include "bench/bench_child.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "browser_peer/host_process.h"

extern char** environ;

namespace tandomar::bench {
namespace {

std::vector<char*> c_strings(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// This process's environment with LOCALAPPDATA replaced.
std::vector<std::string> child_environment(const std::string& local_app_data) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::string_view(*entry).starts_with("LOCALAPPDATA=")) continue;
    entries.emplace_back(*entry);
  }
  entries.push_back("LOCALAPPDATA=" + local_app_data);
  return entries;
}

void close_if_open(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

std::unique_ptr<BenchChild> BenchChild::start(const std::vector<std::string>& argv,
                                              const std::string& local_app_data) {
  // A program that exits early must not end the benchmark with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  int input[2] = {-1, -1};
  int output[2] = {-1, -1};
  if (pipe2(input, O_CLOEXEC) != 0) return nullptr;
  if (pipe2(output, O_CLOEXEC) != 0) {
    close_if_open(input[0]);
    close_if_open(input[1]);
    return nullptr;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  std::vector<std::string> arguments = argv;
  std::vector<std::string> environment = child_environment(local_app_data);
  std::vector<char*> argument_pointers = c_strings(arguments);
  std::vector<char*> environment_pointers = c_strings(environment);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argument_pointers[0], &actions, nullptr,
                                  argument_pointers.data(), environment_pointers.data());
  posix_spawn_file_actions_destroy(&actions);
  close_if_open(input[0]);
  close_if_open(output[1]);
  if (spawned != 0) {
    close_if_open(input[1]);
    close_if_open(output[0]);
    return nullptr;
  }
  return std::unique_ptr<BenchChild>(new BenchChild(pid, input[1], output[0]));
}

BenchChild::~BenchChild() {
  if (!finished_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  close_if_open(input_fd_);
  close_if_open(output_fd_);
}

bool BenchChild::send(std::string_view frame) {
  while (!frame.empty()) {
    const ssize_t written = ::write(input_fd_, frame.data(), frame.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    frame.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

std::optional<std::string> BenchChild::receive() {
  for (;;) {
    if (std::optional<std::string> payload = browser_peer::take_frame(pending_)) return payload;
    char buffer[65536];
    const ssize_t got = ::read(output_fd_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    pending_.append(buffer, static_cast<std::size_t>(got));
  }
}

std::optional<BenchChild::Ending> BenchChild::finish() {
  close_if_open(input_fd_);
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(output_fd_, buffer, sizeof buffer);
    if (got > 0 || (got < 0 && errno == EINTR)) continue;
    break;
  }
  close_if_open(output_fd_);
  int status = 0;
  rusage usage{};
  pid_t waited = -1;
  do {
    waited = wait4(pid_, &status, 0, &usage);
  } while (waited < 0 && errno == EINTR);
  finished_ = true;
  if (waited != pid_) return std::nullopt;
  Ending ending;
  ending.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  ending.peak_resident_kib = usage.ru_maxrss;
  return ending;
}

}  // namespace tandomar::bench
