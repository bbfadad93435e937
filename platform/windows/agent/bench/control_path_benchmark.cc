// The main thread's work per command, from the decoded payload to the
// framed reply: freshness, replay window, dispatch, and for a control
// command its checks, translation and the input layer, against recording
// doubles of the desktop.

#include <benchmark/benchmark.h>

#include <charconv>
#include <chrono>

#include "bench/bench_messages.h"
#include "bench/in_memory_streams.h"
#include "native_host/command_dispatch.h"
#include "native_host/handshake.h"
#include "native_host/host_state.h"
#include "native_host/native_messaging.h"
#include "native_protocol/message_decoder.h"
#include "support/fake_desktop.h"
#include "support/fake_process_services.h"
#include "support/host_fixtures.h"
#include "support/ticket_fixtures.h"

namespace tandomar::bench {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view AGENT_CHALLENGE = "0123456789abcdef0123456789abcdef";
// Ten digits, so that counting up never changes the payload's length.
constexpr std::uint32_t FIRST_SEQUENCE = 1'000'000'000;

// One command payload whose request identifier (and control sequence, if it
// has one) count up in place: a fresh command every time, built for free.
class CountingCommand {
 public:
  explicit CountingCommand(std::string payload) : payload_(std::move(payload)) {
    const std::string_view request_member = R"("requestId":")";
    request_digits_ = payload_.find(request_member) + request_member.size() + 16;
    const std::size_t sequence = payload_.find(R"("seq":)");
    if (sequence != std::string::npos) sequence_digits_ = sequence + 6;
  }

  const std::string& next() {
    ++count_;
    char* request = payload_.data() + request_digits_;
    for (int i = 15; i >= 0; --i) request[15 - i] = "0123456789abcdef"[(count_ >> (4 * i)) & 0xF];
    if (sequence_digits_ != 0) {
      char* sequence = payload_.data() + sequence_digits_;
      std::to_chars(sequence, sequence + 10, FIRST_SEQUENCE + count_);
    }
    return payload_;
  }

 private:
  std::string payload_;
  std::size_t request_digits_ = 0;
  std::size_t sequence_digits_ = 0;
  std::uint64_t count_ = 0;
};

// A connection past its handshake, optionally with a session running on a
// recording desktop, whose clocks stand still except that each command
// comes 5 ms after the last: within the control rate limit.
class RunningConnection {
 public:
  explicit RunningConnection(bool with_session)
      : state_{std::nullopt,
               testing::valid_host_config(),
               *native_host::validate_host_config(testing::valid_host_config()),
               std::string(testing::CALLER_ORIGIN),
               {}} {
    fakes_.wall_clock.set_unix_milliseconds(testing::TICKET_NOW_MS);
    if (with_session) {
      state_.session.emplace(testing::make_active_session(desktop_, testing::TICKET_NOW_S + 3600));
    }
  }

  // True when the command succeeded and its reply was written.
  bool handle(std::string_view payload) {
    Result<native_protocol::IncomingMessage, native_protocol::DecodeError> message =
        native_protocol::decode_incoming_message(payload);
    if (!message) return false;
    const auto* command = std::get_if<native_protocol::CommandMessage>(&*message);
    if (command == nullptr || !native_host::check_command_freshness(*command, ready_)) return false;
    fakes_.monotonic_clock.time += 5ms;
    const native_host::CommandServices services{process_, desktop_services_, indicator_.first};
    const native_protocol::NativeResponse response =
        native_host::answer_command(*command, state_, services);
    records_sent_ += desktop_.input.records.size();
    desktop_.input.records.clear();
    return std::holds_alternative<native_protocol::NativeCommandStatus>(response.outcome) &&
           native_host::write_native_message(output_, response);
  }

  std::size_t records_sent() const { return records_sent_; }

 private:
  testing::FakeProcessServices fakes_;
  os::ProcessServices process_ = fakes_.services();
  testing::FakeDesktop desktop_;
  os::DesktopServices desktop_services_ = desktop_.services();
  std::pair<native_host::Sender<native_host::IndicatorEvent>,
            native_host::Receiver<native_host::IndicatorEvent>>
      indicator_ = native_host::make_channel<native_host::IndicatorEvent>();
  native_host::HostState state_;
  native_host::HandshakeReady ready_{std::string(AGENT_CHALLENGE)};
  DiscardingOutput output_;
  std::size_t records_sent_ = 0;
};

void run_commands(benchmark::State& state, bool with_session, const std::string& command) {
  RunningConnection connection(with_session);
  CountingCommand payloads(command_payload(AGENT_CHALLENGE, 0, command));
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the loop counter
    if (!connection.handle(payloads.next())) {
      state.SkipWithError("the command failed");
      return;
    }
  }
  if (with_session && connection.records_sent() == 0) state.SkipWithError("no input was sent");
}

void BM_ControlPath(benchmark::State& state) {
  run_commands(state, true, pointer_control_command(FIRST_SEQUENCE, true));
}
BENCHMARK(BM_ControlPath);

void BM_StatusCommand(benchmark::State& state) { run_commands(state, false, status_command()); }
BENCHMARK(BM_StatusCommand);

}  // namespace
}  // namespace tandomar::bench
