#ifndef TANDOMAR_TOOLS_BROWSER_PEER_HOST_PROCESS_H_
#define TANDOMAR_TOOLS_BROWSER_PEER_HOST_PROCESS_H_

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "child_process/child_process.h"

// The browser's side of a native messaging connection, on Linux: starts the
// host as a child process with pipes on its three standard streams, writes
// frames to it and reads its frames back.
namespace tandomar::browser_peer {

// How to start the host: the program and its arguments, the environment
// changes to make (a value of nullopt removes the variable), and the folder
// it starts in (nullopt: ours).
struct LaunchCommand {
  std::vector<std::string> argv;
  child_process::EnvironmentEdits environment;
  std::optional<std::string> working_folder = std::nullopt;
};

// The Linux build of the host, given LOCALAPPDATA (or none) and arguments.
LaunchCommand linux_host(const std::string& program,
                         const std::optional<std::string>& local_app_data,
                         const std::vector<std::string>& arguments);

// The Windows build of the host under Wine, through our Wine harness script.
LaunchCommand wine_host(const std::string& harness, const std::string& state_dir,
                        const std::string& exe, const std::optional<std::string>& local_app_data,
                        const std::vector<std::string>& arguments);

// A frame as the browser writes it: its length (native_protocol/frame_length.h),
// then the payload.
std::string encode_frame(std::string_view payload);
// Removes the first complete frame from `bytes` and returns its payload, or
// nullopt (leaving `bytes` alone) while the frame is still incomplete.
std::optional<std::string> take_frame(std::string& bytes);

class HostProcess {
 public:
  // Starts the host; nullopt if it could not be started.
  static std::unique_ptr<HostProcess> start(const LaunchCommand& command);
  // Kills the host, and what it started, unless it was waited for.
  ~HostProcess() = default;
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;

  // Writes raw bytes to the host's standard input; false once it is closed.
  bool send_bytes(std::string_view bytes);
  bool send_frame(std::string_view payload) { return send_bytes(encode_frame(payload)); }
  // Closes the host's standard input: the end of the connection.
  void close_input();
  // Stops reading the host's standard output, as a browser that went away.
  void close_output();

  // The next frame the host wrote, or nullopt when its output ended or
  // nothing complete arrived in time.
  std::optional<std::string> receive_frame(std::chrono::milliseconds timeout);
  // The next line of text the program wrote, without its line ending (LF or
  // CR LF), or nullopt when its output ended or no whole line came in time.
  // For our own Windows test programs, which talk in lines.
  std::optional<std::string> receive_line(std::chrono::milliseconds timeout);

  // Waits for the host to exit and collects the rest of its output; returns
  // its exit status, or nullopt if it did not end in time (it is then
  // killed).
  std::optional<int> wait_for_exit(std::chrono::milliseconds timeout);

  // The most memory the running program has had resident so far (VmHWM),
  // or nullopt once it has ended or when the system does not say.
  std::optional<std::size_t> peak_resident_bytes() const { return child_->peak_resident_bytes(); }

  // Bytes of standard output not yet taken as frames, and all of standard
  // error; complete once the process has exited.
  const std::string& unread_output() const { return output_; }
  const std::string& error_output() const { return errors_; }

 private:
  explicit HostProcess(std::unique_ptr<child_process::ChildProcess> child)
      : child_(std::move(child)) {}
  // Reads whatever is available from stdout and stderr, waiting until
  // `deadline` for anything at all. Returns false when both have ended.
  bool pump(child_process::ChildProcess::Clock::time_point deadline);

  std::unique_ptr<child_process::ChildProcess> child_;
  std::string output_;
  std::string errors_;
};

}  // namespace tandomar::browser_peer

#endif  // TANDOMAR_TOOLS_BROWSER_PEER_HOST_PROCESS_H_
