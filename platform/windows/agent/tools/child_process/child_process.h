#ifndef TANDOMAR_TOOLS_CHILD_PROCESS_CHILD_PROCESS_H_
#define TANDOMAR_TOOLS_CHILD_PROCESS_CHILD_PROCESS_H_

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

// A program we start and talk to over pipes, on Linux: the host under test,
// our Windows test programs under Wine, the browser and the programs the
// benchmarks measure. Everything here blocks; a caller that must not hang
// on a child that stopped talking adds the deadlines of polled_reads.h.
namespace tandomar::child_process {

enum class Direction { ToChild, FromChild };

// What one of the child's descriptors is connected to.
struct Pipe {
  Direction direction;
};
struct NullDevice {};
struct TruncatedFile {  // created if missing, written from the start
  std::string path;
};
struct SameAs {  // another of the child's descriptors, connected before this one
  int descriptor;
};
using Connection = std::variant<Pipe, NullDevice, TruncatedFile, SameAs>;

// Changes to our environment: a value of nullopt removes the variable.
using EnvironmentEdits = std::vector<std::pair<std::string, std::optional<std::string>>>;

struct Launch {
  // argv[0] without a slash is looked up on PATH.
  std::vector<std::string> argv;
  EnvironmentEdits environment = {};
  std::optional<std::string> working_folder = std::nullopt;
  // A process group of its own, so that kill() reaches every process the
  // child starts: under Wine the Windows program is a separate process,
  // and the browser has helpers.
  bool own_process_group = false;
  // The child's descriptors, connected in this order. Standard streams not
  // named here are ours; no other descriptor of ours reaches the child.
  std::vector<std::pair<int, Connection>> descriptors = {};
};

struct Ending {
  int exit_status = -1;        // the status it exited with, or 128 + the signal
  long peak_resident_kib = 0;  // the program's own, from wait4
};

class ChildProcess {
 public:
  using Clock = std::chrono::steady_clock;

  // Starts the program; nullptr if it could not be started. Writes to a
  // child that went away fail from then on instead of raising SIGPIPE.
  static std::unique_ptr<ChildProcess> start(const Launch& launch);
  // Kills the child (its group, if it has one) unless it was waited for,
  // and closes our ends of its pipes.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Our end of the pipe on the child's `descriptor`; -1 when there is none
  // or it was closed or released.
  int pipe_end(int descriptor) const;
  void close_pipe(int descriptor);
  // Hands our end to the caller, who closes it from then on.
  int release_pipe(int descriptor);

  // Writes all of `bytes` to the pipe on `descriptor`; false once the child
  // stopped reading.
  bool write_all(int descriptor, std::string_view bytes);
  // Appends what one read of the pipe on `descriptor` brings to `into`,
  // waiting for it; false once the pipe ended or failed.
  bool read_some(int descriptor, std::string& into);

  // Waits for the child to exit; nullopt if waiting failed.
  std::optional<Ending> wait();
  // The same, looking every few milliseconds until `deadline`; nullopt if
  // it had not exited by then.
  std::optional<Ending> wait_until(Clock::time_point deadline);
  // How the child ended, once it was waited for.
  const std::optional<Ending>& ending() const { return ending_; }
  // SIGKILL to the child, or to its group.
  void kill();

  // The most memory the running program has had resident so far (VmHWM),
  // or nullopt once it was waited for or when the system does not say.
  std::optional<std::size_t> peak_resident_bytes() const;

 private:
  struct OurEnd {
    int descriptor;  // the child's
    int fd;          // ours
  };
  ChildProcess(pid_t pid, bool own_group, std::vector<OurEnd> ends)
      : pid_(pid), own_group_(own_group), ends_(std::move(ends)) {}
  int* find_end(int descriptor);
  std::optional<Ending> reap(int flags);

  pid_t pid_;
  bool own_group_;
  std::vector<OurEnd> ends_;
  std::optional<Ending> ending_;
};

}  // namespace tandomar::child_process

#endif  // TANDOMAR_TOOLS_CHILD_PROCESS_CHILD_PROCESS_H_
