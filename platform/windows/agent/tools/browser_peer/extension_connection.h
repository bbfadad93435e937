#ifndef TANDOMAR_TOOLS_BROWSER_PEER_EXTENSION_CONNECTION_H_
#define TANDOMAR_TOOLS_BROWSER_PEER_EXTENSION_CONNECTION_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "browser_peer/host_process.h"

// The extension's side of one connection to a running host: the handshake,
// then commands with fresh request identifiers and the replies to them.
namespace tandomar::browser_peer {

class ExtensionConnection {
 public:
  // Told every frame both ways: "browser -> host" or "host -> browser" and
  // the payload.
  using FrameObserver = std::function<void(std::string_view direction, std::string_view payload)>;

  ExtensionConnection(HostProcess& host, std::chrono::milliseconds reply_limit,
                      FrameObserver observer = {});

  // hello, hello-ack, challenge-ack and ready for `extension_origin`
  // ("chrome-extension://ID", no final slash); false when a step failed.
  bool handshake(std::string_view extension_origin, std::string_view trusted_web_origin);

  // Sends one command (the message's "command" member) under a new request
  // identifier and returns the reply, or nullopt when none came in time.
  std::optional<nlohmann::ordered_json> ask(const nlohmann::ordered_json& command);

  // The two halves of ask(), for a command whose reply waits on something
  // else, such as the local user's answer to the consent dialog.
  bool send_command(const nlohmann::ordered_json& command);
  std::optional<nlohmann::ordered_json> receive_reply() { return receive(); }

  // ask() for a control message to the session, numbered with the next
  // sequence number; `control` holds its type and fields.
  std::optional<nlohmann::ordered_json> control(std::string_view session_id,
                                                nlohmann::ordered_json control);

 private:
  bool send(const nlohmann::ordered_json& message);
  std::optional<nlohmann::ordered_json> receive();

  HostProcess& host_;
  std::chrono::milliseconds reply_limit_;
  FrameObserver observer_;
  std::string agent_challenge_;
  std::uint64_t next_request_ = 1;
  std::uint32_t next_control_sequence_ = 1;
};

// The text of a reply's error, or "" for a success.
std::string reply_error(const nlohmann::ordered_json& reply);

}  // namespace tandomar::browser_peer

#endif  // TANDOMAR_TOOLS_BROWSER_PEER_EXTENSION_CONNECTION_H_
