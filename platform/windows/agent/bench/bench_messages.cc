/*
 * Builds the browser-side JSON payloads by plain string concatenation: the hello and challenge-ack
 * of the handshake, which share one request identifier, and command messages that wrap a command
 * member made by the helpers below.
 */
#include "bench/bench_messages.h"

#include <cstdio>

#include "native_host/trusted_web_origin.h"
#include "support/host_fixtures.h"

namespace tandomar::bench {
namespace {

constexpr std::string_view HELLO_REQUEST_ID = "00112233445566778899aabbccddeeff";
constexpr std::string_view EXTENSION_CHALLENGE = "ffeeddccbbaa99887766554433221100";

// Adds quotes without escaping, so the text must hold no quote or backslash.
std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace

std::string hello_payload() {
  return R"({"v":1,"type":"hello","requestId":)" + quoted(HELLO_REQUEST_ID) +
         R"(,"extensionOrigin":"chrome-extension://)" + std::string(testing::EXTENSION_ID) +
         R"(","trustedWebOrigin":)" + quoted(native_host::TRUSTED_WEB_ORIGIN) +
         R"(,"extensionChallenge":)" + quoted(EXTENSION_CHALLENGE) + "}";
}

std::string challenge_ack_payload(std::string_view agent_challenge) {
  return R"({"v":1,"type":"challenge-ack","requestId":)" + quoted(HELLO_REQUEST_ID) +
         R"(,"agentChallenge":)" + quoted(agent_challenge) + "}";
}

std::string command_payload(std::string_view agent_challenge, std::uint64_t request_number,
                            std::string_view command) {
  char request_id[33];
  // Four fixed characters plus 28 zero-padded hex digits fill exactly 32 characters and the
  // terminator; request number 26 gives "be0c", then 26 zeros, then "1a".
  std::snprintf(request_id, sizeof request_id, "be0c%028llx",
                static_cast<unsigned long long>(request_number));
  // The command is spliced in raw, so it must already be a JSON object.
  return R"({"v":1,"type":"command","requestId":)" + quoted(request_id) + R"(,"agentChallenge":)" +
         quoted(agent_challenge) + R"(,"command":)" + std::string(command) + "}";
}

std::string status_command() { return R"({"type":"status"})"; }

std::string pointer_control_command(std::uint32_t sequence, bool left_half) {
  return R"({"type":"control","sessionId":)" + quoted(testing::SESSION_ID) +
         R"(,"control":{"type":"pointer","v":1,"seq":)" + std::to_string(sequence) + R"(,"x":)" +
         (left_half ? "0.25" : "0.75") + R"(,"y":0.5,"buttons":0}})";
}

std::string session_stop_command() {
  return R"({"type":"session-stop","sessionId":)" + quoted(testing::SESSION_ID) + "}";
}

}  // namespace tandomar::bench
