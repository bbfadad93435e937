/*
 * Checks the handshake and every later command. answer_hello accepts a hello only when its
 * version, its two hex tokens, its trusted web origin and its extension origin all match and the
 * caller origin is on the allow list, then replies with a fresh random agent challenge.
 * answer_challenge_ack compares the ack with the request id and challenge kept in
 * AwaitingChallengeAck, and check_command_freshness makes each command repeat the challenge kept
 * in HandshakeReady. The caller keeps the HandshakeState variant between messages, and
 * is_expected_message lets each state take only its own kind of message.
 */
#include "native_host/handshake.h"

#include <algorithm>
#include <array>

#include "common/constant_time.h"
#include "native_host/trusted_web_origin.h"
#include "native_protocol/text_encodings.h"

namespace tandomar::native_host {
namespace {

constexpr std::size_t HEX_TOKEN_LENGTH = 32;
constexpr std::size_t AGENT_CHALLENGE_BYTES = 16;
constexpr std::string_view EXTENSION_ORIGIN_PREFIX = "chrome-extension://";

bool hello_is_fresh(const native_protocol::HelloMessage& hello,
                    const native_protocol::HostConfig& config, std::string_view caller_origin) {
  return hello.v == native_protocol::NATIVE_PROTOCOL_VERSION && is_hex_token(hello.request_id) &&
         is_hex_token(hello.extension_challenge) &&
         hello.trusted_web_origin == TRUSTED_WEB_ORIGIN &&
         hello.extension_origin + "/" == caller_origin &&
         is_allowed_caller_origin(config, caller_origin);
}

}  // namespace

bool is_hex_token(std::string_view text) {
  return text.size() == HEX_TOKEN_LENGTH && std::all_of(text.begin(), text.end(), [](char c) {
           // Uppercase hex digits are refused, so each token has one accepted spelling.
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

bool is_allowed_caller_origin(const native_protocol::HostConfig& config, std::string_view origin) {
  return std::any_of(config.allowed_extension_ids.begin(), config.allowed_extension_ids.end(),
                     [origin](const std::string& id) {
                       // The length test ties the id to the whole middle of the origin: the prefix
                       // is 19 bytes, so a 32-character id passes only in a 52-byte origin, and an
                       // origin with a longer id that starts with this one fails.
                       return origin.size() == EXTENSION_ORIGIN_PREFIX.size() + id.size() + 1 &&
                              origin.starts_with(EXTENSION_ORIGIN_PREFIX) &&
                              origin.substr(EXTENSION_ORIGIN_PREFIX.size(), id.size()) == id &&
                              origin.back() == '/';
                     });
}

bool is_expected_message(const HandshakeState& state,
                         const native_protocol::IncomingMessage& message) {
  // The states and the messages they accept line up one to one.
  return state.index() == message.index();
}

Result<native_protocol::HelloAckMessage, FatalError> answer_hello(
    const native_protocol::HelloMessage& hello, const native_protocol::HostConfig& config,
    std::string_view caller_origin, os::RandomSource& random) {
  if (!hello_is_fresh(hello, config, caller_origin)) {
    return fail(FatalError::FreshnessHelloFailed);
  }
  // Sixteen random bytes become a 32-character lowercase hex challenge, the same shape
  // is_hex_token accepts.
  std::array<unsigned char, AGENT_CHALLENGE_BYTES> challenge{};
  // A failed fill is fatal, so no hello-ack is ever sent with an unfilled challenge.
  if (!random.fill(challenge)) return fail(FatalError::RandomGenerationFailed);
  return native_protocol::HelloAckMessage{
      hello.request_id, hello.extension_challenge,
      native_protocol::encode_hex_lower(std::span<const std::uint8_t>(challenge)),
      std::string(TRUSTED_WEB_ORIGIN)};
}

Result<native_protocol::ReadyMessage, FatalError> answer_challenge_ack(
    const native_protocol::ChallengeAckMessage& ack, const AwaitingChallengeAck& state) {
  // A mismatch in version, request id or challenge is a fatal sequence failure, not a command
  // error answered with text.
  if (ack.v != native_protocol::NATIVE_PROTOCOL_VERSION ||
      ack.request_id != state.hello_request_id ||
      !constant_time_equals(ack.agent_challenge, state.agent_challenge)) {
    return fail(FatalError::HandshakeSequenceFailed);
  }
  return native_protocol::ReadyMessage{ack.request_id, ack.agent_challenge};
}

Result<void, FatalError> check_command_freshness(const native_protocol::CommandMessage& command,
                                                 const HandshakeReady& state) {
  // Only the version and the challenge are checked here; the command's request identifier is
  // checked later, by answer_command against the host state.
  if (command.v != native_protocol::NATIVE_PROTOCOL_VERSION ||
      !constant_time_equals(command.agent_challenge, state.agent_challenge)) {
    return fail(FatalError::HandshakeSequenceFailed);
  }
  return {};
}

}  // namespace tandomar::native_host
