#ifndef TANDOMAR_BENCH_BENCH_MESSAGES_H_
#define TANDOMAR_BENCH_BENCH_MESSAGES_H_

#include <cstdint>
#include <string>
#include <string_view>

// The messages a browser sends in the benchmarks, as the payload text of a
// frame, for the device and extension of tests/support/host_fixtures.h.
namespace tandomar::bench {

std::string hello_payload();
std::string challenge_ack_payload(std::string_view agent_challenge);

// A "command" message carrying `command`; its request identifier is 32
// hexadecimal digits made from `request_number`, so that distinct numbers
// are never taken for a replay.
std::string command_payload(std::string_view agent_challenge, std::uint64_t request_number,
                            std::string_view command);

// Command members.
std::string status_command();
// A pointer move with no button held, to the left or right half of the
// display, so that consecutive moves differ.
std::string pointer_control_command(std::uint32_t sequence, bool left_half);
std::string session_stop_command();

}  // namespace tandomar::bench

#endif  // TANDOMAR_BENCH_BENCH_MESSAGES_H_
