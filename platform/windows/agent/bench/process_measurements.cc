/*
 * Times child programs over framed pipes: start launches the host or an echo host, handshake opens
 * a host connection, time_round_trips times each frame from send to reply, and converse wraps one
 * child's whole life around a talking step. Frames are built before each timed batch, and start-up
 * is timed from launch to the hello reply. Every run shares one HostFolder, whose host
 * configuration is written when it is made.
 */
#include "bench/process_measurements.h"

#include <stdlib.h>
#include <time.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "bench/bench_child.h"
#include "bench/bench_messages.h"
#include "browser_peer/host_process.h"
#include "host_files/host_files.h"
#include "native_protocol/frame_length.h"
#include "support/host_fixtures.h"
#include "support/ticket_fixtures.h"

namespace tandomar::bench {
namespace {

// Any 32 hexadecimal digits: the echo host checks nothing, and frames of the
// same length as the host's keep the two runs comparable.
constexpr std::string_view ECHO_CHALLENGE = "0123456789abcdef0123456789abcdef";

std::int64_t now_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

std::unique_ptr<BenchChild> start(const std::string& program, bool echo, const HostFolder& folder) {
  std::vector<std::string> argv{program};
  if (!echo) argv.emplace_back(testing::CALLER_ORIGIN);
  return BenchChild::start(argv, folder.path());
}

bool is_success(const std::optional<std::string>& reply) {
  // Success is a plain substring test for "ok":true in the reply text; nothing is parsed, and a
  // missing reply counts as failure.
  return reply && reply->find(R"("ok":true)") != std::string::npos;
}

// The handshake; returns the agent challenge, or nullopt if a step failed.
std::optional<std::string> handshake(BenchChild& host) {
  if (!host.send(browser_peer::encode_frame(hello_payload()))) return std::nullopt;
  const std::optional<std::string> ack = host.receive();
  if (!ack) return std::nullopt;
  // With exceptions off, an ack that is not JSON parses to a discarded value, which is not an
  // object, so the handshake fails instead of throwing.
  const auto parsed = nlohmann::json::parse(*ack, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_object() || !parsed.contains("agentChallenge")) return std::nullopt;
  const std::string challenge = parsed["agentChallenge"];
  if (!host.send(browser_peer::encode_frame(challenge_ack_payload(challenge)))) return std::nullopt;
  const std::optional<std::string> ready = host.receive();
  if (!ready || ready->find(R"("type":"ready")") == std::string::npos) return std::nullopt;
  return challenge;
}

// Sends each frame and waits for its reply, timing each round trip. False
// when the program stopped answering.
bool time_round_trips(BenchChild& child, const std::vector<std::string>& frames, bool echo,
                      RoundTripRun& run) {
  for (const std::string& frame : frames) {
    const std::int64_t sent = now_ns();
    if (!child.send(frame)) return false;
    const std::optional<std::string> reply = child.receive();
    // The clock is read straight after the reply arrives, so checking the reply stays outside the
    // timed span.
    const std::int64_t received = now_ns();
    if (!reply) return false;
    run.nanoseconds.push_back(received - sent);
    // An echo reply must equal the frame past its length prefix; a wrong reply is counted, yet
    // only a lost send or reply ends the run.
    const bool expected =
        echo ? std::string_view(frame).substr(native_protocol::FRAME_LENGTH_BYTES) == *reply
             : is_success(reply);
    if (!expected) ++run.failed_replies;
  }
  return true;
}

bool ask(BenchChild& host, const std::string& challenge, std::uint64_t request_number,
         const std::string& command) {
  return host.send(
             browser_peer::encode_frame(command_payload(challenge, request_number, command))) &&
         is_success(host.receive());
}

// Starts the program, opens the connection (the handshake; nothing for the
// echo host), lets `talk` time its round trips, then ends the program.
template <typename Talk>
RoundTripRun converse(const std::string& program, bool echo, const HostFolder& folder, int rounds,
                      Talk talk) {
  RoundTripRun run;
  const std::unique_ptr<BenchChild> child = start(program, echo, folder);
  if (!child) return run;
  run.nanoseconds.reserve(static_cast<std::size_t>(rounds));
  // Echo hosts skip the handshake and get the fixed challenge, so their frames match the host's in
  // length; talk runs only when a challenge exists.
  const std::optional<std::string> challenge =
      echo ? std::optional<std::string>(ECHO_CHALLENGE) : handshake(*child);
  const bool talked = challenge && talk(*child, *challenge, run);
  // finish runs even when talking failed, so every started child is ended; completed needs both a
  // full conversation and exit status 0.
  const std::optional<child_process::Ending> ending = child->finish();
  if (!ending) return run;
  run.peak_resident_kib = ending->peak_resident_kib;
  run.completed = talked && ending->exit_status == 0;
  return run;
}

}  // namespace

HostFolder::HostFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tandomar-bench-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place; when it fails, path_ stays empty, no configuration is
  // written and the destructor removes nothing.
  if (mkdtemp(pattern.data()) == nullptr) return;
  path_ = pattern;
  host_files::write_host_config(path_, testing::valid_config_json());
}

HostFolder::~HostFolder() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

RoundTripRun run_status_round_trips(const std::string& program, bool echo, const HostFolder& folder,
                                    int rounds) {
  return converse(program, echo, folder, rounds,
                  [&](BenchChild& child, const std::string& challenge, RoundTripRun& run) {
                    // Every frame is built before the first is sent, with request numbers 1 to
                    // rounds, so encoding never falls inside a timed round trip.
                    std::vector<std::string> frames;
                    frames.reserve(static_cast<std::size_t>(rounds));
                    for (int i = 0; i < rounds; ++i) {
                      frames.push_back(browser_peer::encode_frame(command_payload(
                          challenge, static_cast<std::uint64_t>(i) + 1, status_command())));
                    }
                    return time_round_trips(child, frames, echo, run);
                  });
}

RoundTripRun run_control_round_trips(const std::string& program, bool echo,
                                     const HostFolder& folder, int rounds) {
  return converse(
      program, echo, folder, rounds,
      [&](BenchChild& child, const std::string& challenge, RoundTripRun& run) {
        std::uint64_t request_number = 1;
        std::uint32_t sequence = 1;
        // Controls go in batches of CONTROLS_PER_SESSION, the last shorter when rounds is not a
        // multiple; the host gets an untimed session start before each batch and a stop after it,
        // which echo hosts skip.
        for (int done = 0; done < rounds; done += CONTROLS_PER_SESSION) {
          if (!echo && !ask(child, challenge, request_number++,
                            testing::session_start_json(testing::current_session_start()))) {
            return false;
          }
          std::vector<std::string> frames;
          // Sequence numbers keep counting across batches, and request numbers are shared by
          // starts, controls and stops, so none repeats on the connection; even sequences pass
          // true.
          for (int i = 0; i < CONTROLS_PER_SESSION && done + i < rounds; ++i, ++sequence) {
            frames.push_back(browser_peer::encode_frame(
                command_payload(challenge, request_number++,
                                pointer_control_command(sequence, sequence % 2 == 0))));
          }
          if (!time_round_trips(child, frames, echo, run)) return false;
          if (!echo && !ask(child, challenge, request_number++, session_stop_command())) {
            return false;
          }
        }
        return true;
      });
}

std::optional<std::int64_t> time_start_up(const std::string& program, bool echo,
                                          const HostFolder& folder) {
  // The hello is encoded before the clock starts, so the span covers launch, send and the first
  // reply; finish comes after, so shut-down is not timed.
  const std::string hello = browser_peer::encode_frame(hello_payload());
  const std::int64_t started = now_ns();
  const std::unique_ptr<BenchChild> child = start(program, echo, folder);
  if (!child || !child->send(hello)) return std::nullopt;
  const std::optional<std::string> reply = child->receive();
  const std::int64_t answered = now_ns();
  // The echo host must return the hello itself and the host a hello-ack; a wrong reply, a failed
  // finish or a nonzero exit gives nullopt.
  const bool expected = reply && (echo ? *reply == hello.substr(native_protocol::FRAME_LENGTH_BYTES)
                                       : reply->find(R"("type":"hello-ack")") != std::string::npos);
  const std::optional<child_process::Ending> ending = child->finish();
  if (!expected || !ending || ending->exit_status != 0) return std::nullopt;
  return answered - started;
}

}  // namespace tandomar::bench
