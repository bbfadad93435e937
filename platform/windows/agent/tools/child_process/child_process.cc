/*
 * Spawns a program with posix_spawnp and talks to it over pipes. start() turns each requested
 * connection into a spawn file action, making pipes whose child ends are lifted above every target
 * descriptor. It then hands our ends to the ChildProcess it returns, and a Descriptors object
 * closes whatever start() did not hand over. The object keeps the pid, our ends keyed by the
 * child's descriptor number, and the Ending cached by reap(). The waits, kill() and the destructor
 * consult that Ending, so a child is reaped at most once and never signalled afterwards.
 */
#include "child_process/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace tandomar::child_process {
namespace {

// How often wait_until() polls for an exit.
constexpr std::chrono::milliseconds EXIT_POLL_INTERVAL(10);

// Ours with the edits made: one pass, no sorting, as a start-up measured by
// the benchmarks should pay for no more than that.
std::vector<std::string> edited_environment(const EnvironmentEdits& edits) {
  std::vector<std::string> entries;
  // Every inherited entry whose name matches an edit is dropped, then each edit with a value is
  // appended. With LOCALAPPDATA=a inherited, the edit {LOCALAPPDATA, "b"} yields LOCALAPPDATA=b,
  // and {LOCALAPPDATA, nullopt} yields no entry. An entry without '=' counts as all name.
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::string_view name = text.substr(0, text.find('='));
    const bool edited = std::any_of(edits.begin(), edits.end(),
                                    [&](const auto& edit) { return edit.first == name; });
    if (!edited) entries.emplace_back(text);
  }
  for (const auto& [name, value] : edits) {
    // When two edits of one name both carry values, both are appended.
    if (value) entries.push_back(name + '=' + *value);
  }
  return entries;
}

std::vector<char*> c_strings(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  // The pointers point into `texts`, which must outlive their use and must not grow; the final
  // null ends the array as exec expects.
  pointers.reserve(texts.size() + 1);
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

void close_if_open(int& fd) {
  if (fd >= 0) ::close(fd);
  // Setting -1 lets a second call, such as the destructor after an earlier close, do nothing.
  fd = -1;
}

int highest_descriptor(const Launch& launch) {
  // Starting at standard error lifts pipe ends above 0 to 2 even when not all of those are named;
  // with descriptors 0, 1 and 2, child ends go to 3 or higher.
  int highest = STDERR_FILENO;
  for (const auto& [descriptor, connection] : launch.descriptors) {
    highest = std::max(highest, descriptor);
  }
  return highest;
}

// The descriptors made for one start: the child's ends are closed once it
// has started, ours too if it did not.
struct Descriptors {
  std::vector<int> childs;
  std::vector<std::pair<int, int>> ours;  // the child's descriptor, our fd

  ~Descriptors() {
    // The child's ends are always closed here. After the spawn the child has its own dup2 copies,
    // and keeping its write end of an output pipe would stop us seeing end of file on it.
    for (int& fd : childs) close_if_open(fd);
    for (auto& [descriptor, fd] : ours) close_if_open(fd);
  }

  // A pipe for the child's `descriptor`; the child's end lies above every
  // descriptor it gets, so that no connection lands on another's source
  // (or on itself, which would leave it close-on-exec). -1 on failure.
  int add_pipe(int descriptor, Direction direction, int highest) {
    int fds[2] = {-1, -1};
    // O_CLOEXEC on both ends keeps them out of the child, so only the dup2 onto the target
    // descriptor survives exec.
    if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
    const bool to_child = direction == Direction::ToChild;
    int child_end = to_child ? fds[0] : fds[1];
    // Our end is recorded before the move, so the destructor closes it even if the move fails.
    ours.emplace_back(descriptor, to_child ? fds[1] : fds[0]);
    // Example: pipe2 returns 3 and 4 with highest at 4, so the child's end 3 is copied to 5 or
    // above. Left at 3, it could be overwritten by a dup2 onto descriptor 3 before its own dup2
    // ran.
    if (child_end <= highest) {
      const int moved = ::fcntl(child_end, F_DUPFD_CLOEXEC, highest + 1);
      ::close(child_end);
      child_end = moved;
    }
    if (child_end >= 0) childs.push_back(child_end);
    return child_end;
  }
};

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::start(const Launch& launch) {
  // An empty argv leaves no program to run.
  if (launch.argv.empty()) return nullptr;
  const int highest = highest_descriptor(launch);
  Descriptors descriptors;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  bool connected = true;
  for (const auto& [descriptor, connection] : launch.descriptors) {
    if (const auto* pipe = std::get_if<Pipe>(&connection)) {
      // SIGPIPE is ignored process-wide and never restored, so writes to an exited child fail with
      // EPIPE instead of killing us.
      if (pipe->direction == Direction::ToChild) signal(SIGPIPE, SIG_IGN);
      const int child_end = descriptors.add_pipe(descriptor, pipe->direction, highest);
      // A failed pipe still lets the loop finish, but the spawn below is then skipped.
      connected = connected && child_end >= 0;
      if (child_end >= 0) posix_spawn_file_actions_adddup2(&actions, child_end, descriptor);
    } else if (std::holds_alternative<NullDevice>(connection)) {
      posix_spawn_file_actions_addopen(&actions, descriptor, "/dev/null", O_RDWR, 0);
    } else if (const auto* file = std::get_if<TruncatedFile>(&connection)) {
      posix_spawn_file_actions_addopen(&actions, descriptor, file->path.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0644);
    } else if (const auto* same = std::get_if<SameAs>(&connection)) {
      // Relies on the source descriptor having been set up by an earlier action, since actions run
      // in order.
      posix_spawn_file_actions_adddup2(&actions, same->descriptor, descriptor);
    }
  }
  if (launch.working_folder) {
    // addchdir_np is a glibc extension that performs the chdir in the child before exec.
    posix_spawn_file_actions_addchdir_np(&actions, launch.working_folder->c_str());
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (launch.own_process_group) {
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the child's pid its group id, which kill() then targets as -pid.
    posix_spawnattr_setpgroup(&attributes, 0);
  }

  std::vector<std::string> argv = launch.argv;
  std::vector<char*> argv_pointers = c_strings(argv);
  std::vector<std::string> environment;
  std::vector<char*> environment_pointers;
  // Without edits, environ is passed unchanged and no copy is made.
  if (!launch.environment.empty()) {
    environment = edited_environment(launch.environment);
    environment_pointers = c_strings(environment);
  }
  pid_t pid = -1;
  // posix_spawnp returns an error number rather than setting errno, so any nonzero value is a
  // failure, as is the -1 used for an unconnected pipe.
  const int spawned =
      connected ? posix_spawnp(&pid, argv_pointers[0], &actions, &attributes, argv_pointers.data(),
                               launch.environment.empty() ? environ : environment_pointers.data())
                : -1;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // On failure, Descriptors closes every end made above.
  if (spawned != 0) return nullptr;

  std::vector<OurEnd> ends;
  ends.reserve(descriptors.ours.size());
  for (auto& [descriptor, fd] : descriptors.ours) {
    ends.push_back({descriptor, fd});
    // Clearing the Descriptors copy keeps its destructor from closing what the ChildProcess now
    // owns; the child's ends are still closed by it on return.
    fd = -1;  // ours to keep
  }
  return std::unique_ptr<ChildProcess>(
      new ChildProcess(pid, launch.own_process_group, std::move(ends)));
}

ChildProcess::~ChildProcess() {
  // Killing and reaping an unwaited child leaves neither a running program nor a zombie behind.
  if (!ending_) {
    kill();
    (void)wait();
  }
  for (OurEnd& end : ends_) close_if_open(end.fd);
}

int* ChildProcess::find_end(int descriptor) {
  for (OurEnd& end : ends_) {
    if (end.descriptor == descriptor) return &end.fd;
  }
  return nullptr;
}

int ChildProcess::pipe_end(int descriptor) const {
  for (const OurEnd& end : ends_) {
    if (end.descriptor == descriptor) return end.fd;
  }
  return -1;
}

void ChildProcess::close_pipe(int descriptor) {
  if (int* fd = find_end(descriptor)) close_if_open(*fd);
}

int ChildProcess::release_pipe(int descriptor) {
  int* fd = find_end(descriptor);
  if (fd == nullptr) return -1;
  // With -1 left in ends_, neither close_pipe() nor the destructor closes the caller's descriptor.
  return std::exchange(*fd, -1);
}

bool ChildProcess::write_all(int descriptor, std::string_view bytes) {
  // The fd is looked up once, and an empty `bytes` returns true even with no pipe.
  const int fd = pipe_end(descriptor);
  while (!bytes.empty()) {
    if (fd < 0) return false;
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // Partial writes loop until every byte is out.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool ChildProcess::read_some(int descriptor, std::string& into) {
  const int fd = pipe_end(descriptor);
  if (fd < 0) return false;
  char buffer[65536];
  for (;;) {
    // One read of up to 64 KiB, blocking until something arrives.
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // Zero means the child closed its end; both that and a real error report false.
    if (got <= 0) return false;
    into.append(buffer, static_cast<std::size_t>(got));
    return true;
  }
}

std::optional<Ending> ChildProcess::reap(int flags) {
  if (ending_) return ending_;
  int status = 0;
  rusage usage{};
  pid_t waited = -1;
  do {
    // With WNOHANG a running child gives 0, which fails the pid comparison below and yields
    // nullopt.
    waited = wait4(pid_, &status, flags, &usage);
  } while (waited < 0 && errno == EINTR);
  if (waited != pid_) return std::nullopt;
  ending_ =
      Ending{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), usage.ru_maxrss};
  return ending_;
}

std::optional<Ending> ChildProcess::wait() { return reap(0); }

std::optional<Ending> ChildProcess::wait_until(Clock::time_point deadline) {
  for (;;) {
    if (std::optional<Ending> ending = reap(WNOHANG)) return ending;
    if (Clock::now() >= deadline) return std::nullopt;
    // The call may overrun the deadline by about one interval.
    std::this_thread::sleep_for(EXIT_POLL_INTERVAL);
  }
}

void ChildProcess::kill() {
  // Once reaped, the pid may belong to another process, so no signal is sent.
  if (!ending_) ::kill(own_group_ ? -pid_ : pid_, SIGKILL);
}

std::optional<std::size_t> ChildProcess::peak_resident_bytes() const {
  if (ending_) return std::nullopt;
  // If the file cannot be opened, the loop below reads nothing and the result is nullopt.
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    std::istringstream fields(line);
    std::string name;
    std::size_t kibibytes = 0;
    // A line such as "VmHWM:   2048 kB" gives 2048 * 1024 = 2097152 bytes; lines whose second
    // field is not a number fail the extraction and are skipped.
    if (fields >> name >> kibibytes && name == "VmHWM:") return kibibytes * 1024;
  }
  return std::nullopt;
}

}  // namespace tandomar::child_process
