#ifndef TANDOMAR_NATIVE_HOST_HANDSHAKE_H_
#define TANDOMAR_NATIVE_HOST_HANDSHAKE_H_

#include <string>
#include <string_view>
#include <variant>

#include "common/result.h"
#include "native_host/host_errors.h"
#include "native_protocol/messages.h"
#include "os/random_source.h"

// Who may talk to the host: the caller origin on the command line must name
// an allowed extension, and a three-message exchange of random challenges
// binds every later command to this very connection.
namespace tandomar::native_host {

// Exactly 32 characters, each 0-9 or a-f.
bool is_hex_token(std::string_view text);

// True when `origin` is "chrome-extension://" + an allowed id + "/", byte
// for byte.
bool is_allowed_caller_origin(const native_protocol::HostConfig& config, std::string_view origin);

struct AwaitingHello {};
struct AwaitingChallengeAck {
  std::string hello_request_id;
  std::string agent_challenge;
};
struct HandshakeReady {
  std::string agent_challenge;
};

using HandshakeState = std::variant<AwaitingHello, AwaitingChallengeAck, HandshakeReady>;

// True when `message` is the one kind of message `state` accepts.
bool is_expected_message(const HandshakeState& state,
                         const native_protocol::IncomingMessage& message);

// Checks a hello and makes the hello-ack with a fresh agent challenge.
Result<native_protocol::HelloAckMessage, FatalError> answer_hello(
    const native_protocol::HelloMessage& hello, const native_protocol::HostConfig& config,
    std::string_view caller_origin, os::RandomSource& random);

// Checks a challenge-ack against the hello-ack that was sent.
Result<native_protocol::ReadyMessage, FatalError> answer_challenge_ack(
    const native_protocol::ChallengeAckMessage& ack, const AwaitingChallengeAck& state);

// Checks that a command repeats this connection's agent challenge.
Result<void, FatalError> check_command_freshness(const native_protocol::CommandMessage& command,
                                                 const HandshakeReady& state);

}  // namespace tandomar::native_host

#endif  // TANDOMAR_NATIVE_HOST_HANDSHAKE_H_
