#include "native_host/native_host.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>

#include "common/time_units.h"
#include "native_host/channel.h"
#include "native_host/command_dispatch.h"
#include "native_host/handshake.h"
#include "native_host/host_config.h"
#include "native_host/host_state.h"
#include "native_host/native_messaging.h"
#include "native_host/session/active_session.h"
#include "native_host/session/local_events.h"
#include "native_host/wall_clock.h"

namespace tandomar::native_host {
namespace {

using native_protocol::IncomingMessage;

constexpr std::chrono::milliseconds RECEIVE_POLL_INTERVAL(100);
constexpr char READER_THREAD_NAME[] = "tandomar-reader";

// Without its reader the host cannot work at all; this is not an orderly
// fatal error but an abnormal end, like any failure to create a thread.
[[noreturn]] void terminate_without_reader() {
  std::fputs("failed to spawn thread\n", stderr);
  std::fflush(stderr);
  std::abort();
}

Result<HostState, FatalError> start_up(os::ProcessServices& services,
                                       const std::vector<std::string>& arguments) {
  Result<native_protocol::HostConfig, FatalError> config =
      load_host_config(services.environment, services.files);
  if (!config) return fail(config.error());
  const Result<ValidatedHostConfig, FatalError> validated = validate_host_config(*config);
  if (!validated) return fail(validated.error());
  // Arguments after the origin are ignored.
  if (arguments.empty()) return fail(FatalError::CallerOriginMissing);
  if (!is_allowed_caller_origin(*config, arguments.front())) {
    return fail(FatalError::CallerOriginNotAllowed);
  }
  return HostState{std::nullopt, std::move(config).value(), *validated, arguments.front(), {}};
}

// The main thread: sole owner of the host state, the handshake and
// standard output.
class MainLoop {
 public:
  MainLoop(os::ProcessServices& services, os::DesktopServices& desktop, HostState state,
           std::shared_ptr<Doorbell> doorbell, Receiver<ReaderEvent> reader_events,
           std::pair<Sender<IndicatorEvent>, Receiver<IndicatorEvent>> indicator_channel)
      : services_(services),
        desktop_(desktop),
        state_(std::move(state)),
        doorbell_(std::move(doorbell)),
        reader_events_(std::move(reader_events)),
        indicator_sender_(std::move(indicator_channel.first)),
        indicator_events_(std::move(indicator_channel.second)) {}

  // Whatever ends the loop, orderly or fatal, ends the session first: no key
  // stays down and no indicator stays up after the connection is gone.
  int run() {
    const int status = serve();
    end_session(state_.session);
    return status;
  }

 private:
  // What the local user did is applied right before each remote message
  // is handled, and wakes the wait at once: a Stop pressed while a control
  // message is on its way wins over it.
  int serve() {
    for (;;) {
      const std::uint64_t seen = doorbell_->rings();
      apply_local_changes();
      std::optional<ReaderEvent> event = reader_events_.try_receive();
      if (!event) {
        if (reader_events_.finished()) return EXIT_ORDERLY;
        doorbell_->wait_after(seen, RECEIVE_POLL_INTERVAL);
        continue;
      }
      if (std::holds_alternative<EndOfInput>(*event)) return EXIT_ORDERLY;
      if (std::holds_alternative<ReaderFailure>(*event)) {
        return EXIT_FATAL;  // native message framing or schema failed
      }
      if (!handle_message(std::get<IncomingMessage>(std::move(*event)))) return EXIT_FATAL;
    }
  }

  // The local user's events, the lease, and the indicator's presence.
  void apply_local_changes() {
    while (std::optional<IndicatorEvent> event = indicator_events_.try_receive()) {
      apply_indicator_event(state_.session, *event, services_.monotonic_clock.now());
    }
    apply_lease();
    end_session_without_indicator(state_.session);
  }

  // A clock that cannot be read counts as later than any lease.
  void apply_lease() {
    const Result<std::uint64_t, ClockError> now_ms = read_wall_clock(services_.wall_clock);
    check_lease(state_.session,
                now_ms ? whole_seconds(*now_ms) : std::numeric_limits<std::uint64_t>::max());
  }

  Result<void, FatalError> handle_message(IncomingMessage message) {
    if (!is_expected_message(handshake_, message)) {
      return fail(FatalError::HandshakeSequenceFailed);
    }
    return std::visit([this](auto& m) { return handle(m); }, message);
  }

  Result<void, FatalError> handle(const native_protocol::HelloMessage& hello) {
    const Result<native_protocol::HelloAckMessage, FatalError> ack =
        answer_hello(hello, state_.config, state_.caller_origin, services_.random);
    if (!ack) return fail(ack.error());
    if (Result<void, FatalError> written = write(*ack); !written) return written;
    handshake_ = AwaitingChallengeAck{hello.request_id, ack->agent_challenge};
    return {};
  }

  Result<void, FatalError> handle(const native_protocol::ChallengeAckMessage& ack) {
    const Result<native_protocol::ReadyMessage, FatalError> ready =
        answer_challenge_ack(ack, std::get<AwaitingChallengeAck>(handshake_));
    if (!ready) return fail(ready.error());
    if (Result<void, FatalError> written = write(*ready); !written) return written;
    handshake_ = HandshakeReady{ack.agent_challenge};
    return {};
  }

  Result<void, FatalError> handle(const native_protocol::CommandMessage& command) {
    if (Result<void, FatalError> fresh =
            check_command_freshness(command, std::get<HandshakeReady>(handshake_));
        !fresh) {
      return fresh;
    }
    const CommandServices services{services_, desktop_, indicator_sender_};
    return write(answer_command(command, state_, services));
  }

  Result<void, FatalError> write(const native_protocol::OutgoingMessage& message) {
    return write_native_message(services_.standard_output, message);
  }

  os::ProcessServices& services_;
  os::DesktopServices& desktop_;
  HostState state_;
  HandshakeState handshake_ = AwaitingHello{};
  // Rung by both channels, so that either ends the wait.
  std::shared_ptr<Doorbell> doorbell_;
  Receiver<ReaderEvent> reader_events_;
  // Lent to session start, which hands a copy to each indicator thread.
  Sender<IndicatorEvent> indicator_sender_;
  Receiver<IndicatorEvent> indicator_events_;
};

}  // namespace

int run_native_host(os::ProcessServices& services, os::DesktopServices& desktop,
                    const std::vector<std::string>& arguments) {
  Result<HostState, FatalError> state = start_up(services, arguments);
  if (!state) return EXIT_FATAL;

  auto doorbell = std::make_shared<Doorbell>();
  auto [reader_sender, reader_receiver] =
      make_channel<ReaderEvent>({.capacity = READER_QUEUE_CAPACITY, .doorbell = doorbell});
  os::ByteInput& input = services.standard_input;
  if (!services.threads.spawn_detached(READER_THREAD_NAME,
                                       [&input, events = std::move(reader_sender)]() mutable {
                                         run_reader(input, std::move(events));
                                       })) {
    terminate_without_reader();
  }
  MainLoop loop(services, desktop, std::move(state).value(), doorbell, std::move(reader_receiver),
                make_channel<IndicatorEvent>({.doorbell = doorbell}));
  return loop.run();
}

}  // namespace tandomar::native_host
