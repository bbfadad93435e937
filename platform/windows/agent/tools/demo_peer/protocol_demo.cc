// The protocol on its own, against the Linux build: the handshake, status,
// diagnostics, a session notification, ticket verdicts, an error reply and
// the fatal end of a connection that breaks the schema.

#include "demo_peer/protocol_demo.h"

#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "demo_peer/demo_device.h"
#include "demo_peer/demo_output.h"
#include "native_host/trusted_web_origin.h"
#include "native_protocol/text_encodings.h"
#include "ticket_issuer/ticket_signer.h"

namespace tandomar::demo_peer {
namespace {

using browser_peer::HostProcess;

constexpr char DEMO_SESSION_ID[] = "0d9f8e7c-6b5a-4c3d-9e2f-1a0b9c8d7e6f";
constexpr std::chrono::seconds REPLY_TIMEOUT(30);

class Conversation {
 public:
  explicit Conversation(HostProcess& host) : host_(host) {}

  bool send(const nlohmann::ordered_json& message) { return send_raw(message.dump()); }

  bool send_raw(const std::string& payload) {
    print_frame("browser -> host", payload);
    return host_.send_frame(payload);
  }

  nlohmann::json receive() {
    const std::optional<std::string> payload = host_.receive_frame(REPLY_TIMEOUT);
    if (!payload) {
      std::cout << "---- host -> browser: nothing\n\n";
      return nullptr;
    }
    print_frame("host -> browser", *payload);
    return nlohmann::json::parse(*payload);
  }

 private:
  HostProcess& host_;
};

nlohmann::ordered_json command(const std::string& request_id, const std::string& challenge,
                               nlohmann::ordered_json body) {
  return {{"v", 1}, {"type", "command"}, {"requestId", request_id}, {"agentChallenge", challenge},
          {"command", std::move(body)}};
}

std::uint64_t now_ms() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(
      duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

std::string bytes_from(int first, int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += static_cast<char>(first + i);
  return bytes;
}

std::string uuid_bytes(const char* text) {
  const auto uuid = *native_protocol::parse_uuid_text(text);
  return std::string(uuid.begin(), uuid.end());
}

// A session-start command carrying a ticket that the web service would
// issue for this device, signed with a key made up for the demo.
nlohmann::ordered_json session_start(const nlohmann::ordered_json& permissions) {
  static const ticket_issuer::SigningKey key = ticket_issuer::SigningKey::generate();
  const std::uint64_t now_s = now_ms() / 1000;
  session_ticket::SessionTicket ticket;
  ticket.set_session_id(uuid_bytes(DEMO_SESSION_ID));
  ticket.mutable_requester()->set_device_id(uuid_bytes(REQUESTER_DEVICE_ID));
  ticket.mutable_requester()->set_identity_key_fingerprint_sha256(bytes_from(0x40, 32));
  ticket.mutable_target()->set_device_id(uuid_bytes(DEVICE_ID));
  ticket.mutable_target()->set_identity_key_fingerprint_sha256(bytes_from(0x01, 32));
  ticket.set_role(session_ticket::TICKET_ROLE_CONTROLLER);
  ticket.add_permissions(session_ticket::VIEW_SCREEN);
  ticket.add_permissions(session_ticket::SEND_POINTER);
  ticket.set_approval_mode(session_ticket::APPROVAL_MODE_LOCAL_USER);
  ticket.set_issued_at_unix_s(now_s);
  ticket.set_expires_at_unix_s(now_s + 120);
  ticket.set_nonce(bytes_from(0xA0, 32));
  ticket.set_protocol_major(1);
  ticket.set_signing_key_id("demo-key");
  ticket.set_requester_dtls_fingerprint_sha256(bytes_from(0x10, 32));
  ticket.set_target_dtls_fingerprint_sha256(bytes_from(0x30, 32));
  return {{"type", "session-start"},
          {"sessionId", DEMO_SESSION_ID},
          {"requesterName", REQUESTER_NAME},
          {"permissions", permissions},
          {"leaseExpiresAt", now_ms() + 300000},
          {"signedTicket", ticket_issuer::issue_signed_ticket(ticket, key)},
          {"ticketKey",
           {{"keyId", "demo-key"},
            {"algorithm", "Ed25519"},
            {"publicKey", native_protocol::encode_base64url(key.public_key())},
            {"encoding", "raw-base64url"}}}};
}

}  // namespace

int run_protocol_demo(HostProcess& host, const std::filesystem::path& local_app_data) {
  Conversation talk(host);
  talk.send({{"v", 1}, {"type", "hello"}, {"requestId", "0f1e2d3c4b5a69788796a5b4c3d2e1f0"},
             {"extensionOrigin", extension_origin()},
             {"trustedWebOrigin", std::string(native_host::TRUSTED_WEB_ORIGIN)},
             {"extensionChallenge", "5d41402abc4b2a76b9719d911017c592"}});
  const nlohmann::json ack = talk.receive();
  if (!ack.is_object()) return 1;
  const std::string challenge = ack["agentChallenge"];

  talk.send({{"v", 1}, {"type", "challenge-ack"}, {"requestId", "0f1e2d3c4b5a69788796a5b4c3d2e1f0"},
             {"agentChallenge", challenge}});
  talk.receive();

  talk.send(command("a1000000000000000000000000000001", challenge, {{"type", "status"}}));
  talk.receive();
  talk.send(command("a1000000000000000000000000000002", challenge, {{"type", "diagnostics"}}));
  talk.receive();
  talk.send(command("a1000000000000000000000000000003", challenge,
                    {{"type", "session-notification"},
                     {"sessionId", DEMO_SESSION_ID},
                     {"requesterName", REQUESTER_NAME},
                     {"expiresAt", now_ms() + 120000}}));
  talk.receive();
  const std::filesystem::path note =
      local_app_data / "Tandomar Dedarud" / "native-host" / "vscode-session-notification.json";
  std::ifstream note_file(note);
  std::stringstream note_text;
  note_text << note_file.rdbuf();
  std::cout << "The host wrote " << note.string() << ":\n" << note_text.str() << "\n\n";

  std::cout << "A session-start whose page asks for more than its signed ticket grants is refused:\n\n";
  talk.send(command("a1000000000000000000000000000004", challenge,
                    session_start({"VIEW_SCREEN", "SEND_POINTER", "SEND_KEYBOARD"})));
  talk.receive();
  std::cout << "With the matching permissions the ticket verifies. The Linux build has no\n"
               "desktop to bound input to or to ask the local user on, so no session starts\n"
               "(scripts/demo.sh without --protocol shows a whole session on Windows):\n\n";
  talk.send(command("a1000000000000000000000000000005", challenge,
                    session_start({"VIEW_SCREEN", "SEND_POINTER"})));
  talk.receive();

  std::cout << "A request with a malformed identifier is answered with an error:\n\n";
  talk.send(command("NOT-A-REQUEST-ID", challenge, {{"type", "status"}}));
  talk.receive();

  std::cout << "A message that breaks the schema ends the connection without a reply:\n\n";
  talk.send_raw(command("a1000000000000000000000000000006", challenge,
                        {{"type", "pause"}, {"paused", true}, {"unexpected", 1}})
                    .dump());
  talk.receive();
  return 0;
}


}  // namespace tandomar::demo_peer
