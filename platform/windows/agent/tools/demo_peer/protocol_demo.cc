// The protocol on its own, against the Linux build: the handshake, status,
// diagnostics, a session notification, ticket verdicts, an error reply and
// the fatal end of a connection that breaks the schema.

#include "demo_peer/protocol_demo.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/byte_array.h"
#include "common/time_units.h"
#include "demo_peer/demo_device.h"
#include "demo_peer/demo_output.h"
#include "host_files/host_files.h"
#include "native_host/host_paths.h"
#include "native_host/trusted_web_origin.h"
#include "native_protocol/text_encodings.h"
#include "ticket_issuer/ticket_builder.h"

namespace tandomar::demo_peer {
namespace {

using browser_peer::HostProcess;
using native_protocol::PermissionName;

// The session id sent in the session-notification and written into every ticket session_start
// mints.
constexpr char DEMO_SESSION_ID[] = "0d9f8e7c-6b5a-4c3d-9e2f-1a0b9c8d7e6f";
// Bounds each wait in Conversation::receive; when it passes with no frame, receive prints
// "nothing" and returns a null JSON value.
constexpr std::chrono::seconds REPLY_TIMEOUT(30);

// Sends to and reads from the host, printing every frame in full on its way out or in, so the
// output shows the conversation in order.
class Conversation {
 public:
  explicit Conversation(HostProcess& host) : host_(host) {}

  bool send(const nlohmann::ordered_json& message) { return send_raw(message.dump()); }

  // The frame is printed before it is sent, so it shows even when send_frame then returns false.
  bool send_raw(const std::string& payload) {
    print_frame("browser -> host", payload);
    return host_.send_frame(payload);
  }

  // A null result means no frame came in time. Unlike print_frame, this parse runs with exceptions
  // enabled, so a reply that is not JSON throws out of the demo.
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

// Every command after the handshake carries the agentChallenge taken from the hello reply, next to
// its own requestId.
nlohmann::ordered_json command(const std::string& request_id, const std::string& challenge,
                               nlohmann::ordered_json body) {
  return {{"v", 1},
          {"type", "command"},
          {"requestId", request_id},
          {"agentChallenge", challenge},
          {"command", std::move(body)}};
}

// The text must be a well-formed UUID: the optional from parse_uuid_text is dereferenced without a
// check.
native_protocol::Uuid uuid(const char* text) { return *native_protocol::parse_uuid_text(text); }

// The text must decode to exactly 32 bytes; both optionals are dereferenced without a check.
Bytes32 fingerprint(const char* text) {
  return *to_byte_array<32>(*native_protocol::decode_base64url(text, 32));
}

constexpr char SERVICE_KEY_ID[] = "demo-key";

// Made up for the demo, anew for each run.
const ticket_issuer::SigningKey& service_key() {
  // A function-local static, so it is generated once per process, and protocol_demo_service_key
  // and the default argument of session_start return the same key.
  static const ticket_issuer::SigningKey key = ticket_issuer::SigningKey::generate();
  return key;
}

// A session-start command carrying a ticket that the web service would
// issue for this device, granting VIEW_SCREEN and SEND_POINTER and signed
// with `key` under `key_id`; the page asks for `permissions`.
nlohmann::ordered_json session_start(std::vector<PermissionName> permissions,
                                     const ticket_issuer::SigningKey& key = service_key(),
                                     const char* key_id = SERVICE_KEY_ID) {
  // One clock reading serves both the ticket's issued_at_s, in whole seconds, and the request's
  // expiry, now_ms + 300'000, five minutes later.
  const std::uint64_t now_ms = ticket_issuer::unix_milliseconds_now();
  ticket_issuer::TicketContents contents;
  contents.session_id = uuid(DEMO_SESSION_ID);
  contents.requester_device_id = uuid(REQUESTER_DEVICE_ID);
  contents.requester_identity_fingerprint = fingerprint(REQUESTER_FINGERPRINT);
  contents.target_device_id = uuid(DEVICE_ID);
  contents.target_identity_fingerprint = fingerprint(DEVICE_FINGERPRINT);
  // The signed grant is fixed at these two permissions whatever the page asks for, so a request
  // naming SendKeyboard asks for more than the ticket allows.
  contents.permissions = {PermissionName::ViewScreen, PermissionName::SendPointer};
  contents.issued_at_s = whole_seconds(now_ms);
  contents.nonce = ticket_issuer::random_bytes32();
  contents.signing_key_id = key_id;
  contents.requester_dtls_fingerprint = ticket_issuer::random_bytes32();
  contents.target_dtls_fingerprint = ticket_issuer::random_bytes32();
  const ticket_issuer::MintedTicket minted =
      ticket_issuer::mint_ticket(ticket_issuer::build_session_ticket(contents), key);
  return ticket_issuer::session_start_json(ticket_issuer::session_start_request(
      minted, REQUESTER_NAME, std::move(permissions), now_ms + 300'000));
}

}  // namespace

// The public half of the same static key under the same id; main writes it into the configuration
// before the host starts, so tickets from session_start's default key match it.
native_protocol::TrustedTicketKey protocol_demo_service_key() {
  return {SERVICE_KEY_ID,
          ticket_issuer::ticket_key_metadata(service_key(), SERVICE_KEY_ID).public_key};
}

// The order is fixed: hello, then challenge-ack with the host's agentChallenge, then commands.
// Only a hello reply that is missing or not an object yields 1; later replies are printed, not
// checked.
int run_protocol_demo(HostProcess& host, const std::filesystem::path& local_app_data) {
  Conversation talk(host);
  talk.send({{"v", 1},
             {"type", "hello"},
             {"requestId", "0f1e2d3c4b5a69788796a5b4c3d2e1f0"},
             {"extensionOrigin", extension_origin()},
             {"trustedWebOrigin", std::string(native_host::TRUSTED_WEB_ORIGIN)},
             {"extensionChallenge", "5d41402abc4b2a76b9719d911017c592"}});
  const nlohmann::json ack = talk.receive();
  if (!ack.is_object()) return 1;
  // This challenge is echoed in the challenge-ack and in every command that follows.
  const std::string challenge = ack["agentChallenge"];

  talk.send({{"v", 1},
             {"type", "challenge-ack"},
             {"requestId", "0f1e2d3c4b5a69788796a5b4c3d2e1f0"},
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
                     {"expiresAt", ticket_issuer::unix_milliseconds_now() + 120000}}));
  talk.receive();
  // The file is read only after the notification's reply has been received.
  const std::filesystem::path note =
      host_files::host_file(local_app_data, native_host::SESSION_NOTIFICATION_RELATIVE_PATH);
  std::ifstream note_file(note);
  std::stringstream note_text;
  note_text << note_file.rdbuf();
  std::cout << "The host wrote " << note.string() << ":\n" << note_text.str() << "\n\n";

  std::cout
      << "A session-start whose page asks for more than its signed ticket grants is refused:\n\n";
  // Asks for SendKeyboard on top of the two permissions the ticket grants.
  talk.send(command("a1000000000000000000000000000004", challenge,
                    session_start({PermissionName::ViewScreen, PermissionName::SendPointer,
                                   PermissionName::SendKeyboard})));
  talk.receive();
  std::cout << "The host pins the web service's key: a ticket signed with any other key is\n"
               "refused before it is read, however well it is signed:\n\n";
  // A freshly generated key under an id other than SERVICE_KEY_ID, so it matches neither the
  // pinned id nor the pinned key.
  talk.send(command("a1000000000000000000000000000005", challenge,
                    session_start({PermissionName::ViewScreen, PermissionName::SendPointer},
                                  ticket_issuer::SigningKey::generate(), "someone-elses-key")));
  talk.receive();
  std::cout << "With the matching permissions the ticket verifies. The Linux build has no\n"
               "desktop to bound input to or to ask the local user on, so no session starts\n"
               "(scripts/demo.sh without --protocol shows a whole session on Windows):\n\n";
  talk.send(command("a1000000000000000000000000000006", challenge,
                    session_start({PermissionName::ViewScreen, PermissionName::SendPointer})));
  talk.receive();

  std::cout << "A request with a malformed identifier is answered with an error:\n\n";
  // Same status command as before, differing only in its requestId.
  talk.send(command("NOT-A-REQUEST-ID", challenge, {{"type", "status"}}));
  talk.receive();

  std::cout << "A message that breaks the schema ends the connection without a reply:\n\n";
  // The body has a field, "unexpected", outside the pause command's shape. The next receive
  // expects no frame and prints "nothing".
  talk.send_raw(command("a1000000000000000000000000000007", challenge,
                        {{"type", "pause"}, {"paused", true}, {"unexpected", 1}})
                    .dump());
  talk.receive();
  return 0;
}

}  // namespace tandomar::demo_peer
