#ifndef TANDOMAR_BENCH_PROCESS_MEASUREMENTS_H_
#define TANDOMAR_BENCH_PROCESS_MEASUREMENTS_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Whole programs measured over pipes: the host and the echo floor, each
// run by itself and driven one frame at a time.
namespace tandomar::bench {

// A LOCALAPPDATA folder holding a valid host configuration, removed with
// this object.
class HostFolder {
 public:
  HostFolder();
  ~HostFolder();
  HostFolder(const HostFolder&) = delete;
  HostFolder& operator=(const HostFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Round trips of one program run: a frame written, its whole reply read.
struct RoundTripRun {
  std::vector<std::int64_t> nanoseconds;  // one per measured round trip
  std::size_t failed_replies = 0;         // not a success, or not the echo
  long peak_resident_kib = 0;
  bool completed = false;  // started, talked and exited with status 0
};

// `rounds` status commands after the handshake, one at a time; with
// `echo`, the same frames sent to the echo host instead.
RoundTripRun run_status_round_trips(const std::string& program, bool echo, const HostFolder& folder,
                                    int rounds);

// `rounds` pointer-control commands after the handshake, one at a time, in
// sessions of at most CONTROLS_PER_SESSION (started with a fresh ticket
// and stopped between them, untimed) so that the rate limit of 240 control
// messages per second and session is never reached. The program must be
// the host with the desktop of test doubles. With `echo`, the same control
// frames sent to the echo host instead.
inline constexpr int CONTROLS_PER_SESSION = 200;
RoundTripRun run_control_round_trips(const std::string& program, bool echo,
                                     const HostFolder& folder, int rounds);

// Nanoseconds from starting the program to having its first reply: the
// hello-ack, or from the echo host the hello back.
std::optional<std::int64_t> time_start_up(const std::string& program, bool echo,
                                          const HostFolder& folder);

}  // namespace tandomar::bench

#endif  // TANDOMAR_BENCH_PROCESS_MEASUREMENTS_H_
