/*
 * Speaks the extension's side of the host protocol as JSON messages over a HostProcess.
 * handshake() sends hello, keeps the agentChallenge from the first reply, echoes it in a
 * challenge-ack, then expects a message of type "ready". Each later command goes out in a
 * versioned envelope carrying that stored challenge and a fresh request identifier. Before
 * handshake() stores a challenge, commands carry an empty one. Every frame in either direction
 * passes through send() or receive(), which report it to the optional observer.
 */
#include "browser_peer/extension_connection.h"

#include <cstdio>

namespace tandomar::browser_peer {
namespace {

// Both handshake messages use this one fixed identifier; commands get theirs from request_id().
constexpr char HELLO_REQUEST_ID[] = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
constexpr char EXTENSION_CHALLENGE[] = "5d41402abc4b2a76b9719d911017c592";

// 32 lowercase hexadecimal digits, different for every command.
std::string request_id(std::uint64_t number) {
  char text[33];
  // A six-character fixed prefix plus 26 zero-padded hex digits makes 32, so number 1 gives the
  // prefix, 25 zeros and "1"; the buffer holds those 32 characters and the terminator.
  std::snprintf(text, sizeof text, "c0ffee%026llx", static_cast<unsigned long long>(number));
  return text;
}

}  // namespace

ExtensionConnection::ExtensionConnection(HostProcess& host, std::chrono::milliseconds reply_limit,
                                         FrameObserver observer)
    : host_(host), reply_limit_(reply_limit), observer_(std::move(observer)) {}

bool ExtensionConnection::handshake(std::string_view extension_origin,
                                    std::string_view trusted_web_origin) {
  if (!send({{"v", 1},
             {"type", "hello"},
             {"requestId", HELLO_REQUEST_ID},
             {"extensionOrigin", extension_origin},
             {"trustedWebOrigin", trusted_web_origin},
             {"extensionChallenge", EXTENSION_CHALLENGE}})) {
    return false;
  }
  const std::optional<nlohmann::ordered_json> ack = receive();
  // Only the presence of agentChallenge is checked here; the first reply's type is not.
  if (!ack || !ack->contains("agentChallenge")) return false;
  agent_challenge_ = (*ack)["agentChallenge"];
  if (!send({{"v", 1},
             {"type", "challenge-ack"},
             {"requestId", HELLO_REQUEST_ID},
             {"agentChallenge", agent_challenge_}})) {
    return false;
  }
  const std::optional<nlohmann::ordered_json> ready = receive();
  // value() falls back to "" when the type member is missing, so a reply without one fails here
  // instead of throwing.
  return ready && ready->value("type", "") == "ready";
}

std::optional<nlohmann::ordered_json> ExtensionConnection::ask(
    const nlohmann::ordered_json& command) {
  if (!send_command(command)) return std::nullopt;
  return receive();
}

bool ExtensionConnection::send_command(const nlohmann::ordered_json& command) {
  return send({{"v", 1},
               {"type", "command"},
               {"requestId", request_id(next_request_++)},
               {"agentChallenge", agent_challenge_},
               {"command", command}});
}

std::optional<nlohmann::ordered_json> ExtensionConnection::control(std::string_view session_id,
                                                                   nlohmann::ordered_json control) {
  control["v"] = 1;
  // Each call takes the next number whatever the reply: the first control is seq 1 and the next is
  // 2, and each also uses up one request identifier through ask().
  control["seq"] = next_control_sequence_++;
  return ask({{"type", "control"}, {"sessionId", session_id}, {"control", std::move(control)}});
}

bool ExtensionConnection::send(const nlohmann::ordered_json& message) {
  const std::string payload = message.dump();
  // The observer sees the frame before it is written, so it also sees frames whose send failed.
  if (observer_) observer_("browser -> host", payload);
  return host_.send_frame(payload);
}

std::optional<nlohmann::ordered_json> ExtensionConnection::receive() {
  const std::optional<std::string> payload = host_.receive_frame(reply_limit_);
  if (!payload) return std::nullopt;
  if (observer_) observer_("host -> browser", *payload);
  // Parsing without exceptions turns malformed JSON into a discarded value, which is reported
  // below as nullopt just like a timeout.
  nlohmann::ordered_json reply = nlohmann::ordered_json::parse(*payload, nullptr, false);
  if (reply.is_discarded()) return std::nullopt;
  return reply;
}

std::string reply_error(const nlohmann::ordered_json& reply) {
  // Any reply without a true "ok" counts as a failure.
  if (reply.value("ok", false)) return "";
  return reply.value("error", "(no error text)");
}

}  // namespace tandomar::browser_peer
