#ifndef TANDOMAR_TOOLS_TICKET_ISSUER_TICKET_BUILDER_H_
#define TANDOMAR_TOOLS_TICKET_ISSUER_TICKET_BUILDER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/byte_array.h"
#include "native_protocol/messages.h"
#include "native_protocol/permission_name.h"
#include "native_protocol/text_encodings.h"
#include "session_ticket/session_ticket.pb.h"
#include "session_ticket/ticket_validation.h"
#include "ticket_issuer/ticket_signer.h"

// Assembles what the web service hands out: the session ticket, the signed
// ticket with its key record, and the session-start request the extension
// sends with them. The ticket tool, the demo and the tests all build their
// tickets and requests here.
namespace tandomar::ticket_issuer {

inline constexpr char TICKET_KEY_ALGORITHM[] = "Ed25519";
inline constexpr char TICKET_KEY_ENCODING[] = "raw-base64url";

// Every field of a session ticket, in the host's own types.
struct TicketContents {
  native_protocol::Uuid session_id{};
  native_protocol::Uuid requester_device_id{};
  Bytes32 requester_identity_fingerprint{};
  native_protocol::Uuid target_device_id{};
  Bytes32 target_identity_fingerprint{};
  session_ticket::TicketRole role = session_ticket::TICKET_ROLE_CONTROLLER;
  // The host wants them ascending; they are written in the order given.
  std::vector<native_protocol::PermissionName> permissions = {
      native_protocol::PermissionName::ViewScreen};
  std::vector<std::string> entitlements;
  std::string display_id;
  session_ticket::ApprovalMode approval_mode = session_ticket::APPROVAL_MODE_LOCAL_USER;
  std::uint64_t issued_at_s = 0;
  std::uint64_t lifetime_s = session_ticket::MAX_TICKET_LIFETIME_S;
  Bytes32 nonce{};
  std::uint32_t protocol_major = session_ticket::SUPPORTED_PROTOCOL_MAJOR;
  std::string signing_key_id;
  Bytes32 requester_dtls_fingerprint{};
  Bytes32 target_dtls_fingerprint{};
};

session_ticket::SessionTicket build_session_ticket(const TicketContents& contents);

// The ticket numbers permissions from 1, the wire names from 0.
session_ticket::TicketPermission ticket_permission(native_protocol::PermissionName permission);

// What the web service hands the extension for one ticket.
struct MintedTicket {
  std::string session_id;     // lowercase UUID text
  std::string signed_ticket;  // the signedTicket text
  native_protocol::TicketKeyMetadata ticket_key;
};

// The ticketKey record that names `key` as `key_id`.
native_protocol::TicketKeyMetadata ticket_key_metadata(const SigningKey& key, std::string key_id);

// Signs `ticket` with `key`, named by the ticket's signing key id. The
// session id text is empty when the ticket's session id is not 16 bytes.
MintedTicket mint_ticket(const session_ticket::SessionTicket& ticket, const SigningKey& key);

// The session-start request that carries a minted ticket.
native_protocol::SessionStartCommand session_start_request(
    const MintedTicket& minted, std::string requester_name,
    std::vector<native_protocol::PermissionName> permissions, std::uint64_t lease_expires_at_ms);

// {"sessionId", "signedTicket", "ticketKey"}: what tandomar-ticket prints.
nlohmann::ordered_json minted_ticket_json(const MintedTicket& minted);
// The same read back; nothing when a member is missing or not text.
std::optional<MintedTicket> minted_ticket_from_json(const nlohmann::ordered_json& json);

// The "command" member of a session-start message, as the extension writes
// it.
nlohmann::ordered_json session_start_json(const native_protocol::SessionStartCommand& request);

// Random bytes, for the nonces and DTLS fingerprints of made-up tickets.
Bytes32 random_bytes32();

// The system clock in milliseconds since 1970, for tickets issued now.
std::uint64_t unix_milliseconds_now();

}  // namespace tandomar::ticket_issuer

#endif  // TANDOMAR_TOOLS_TICKET_ISSUER_TICKET_BUILDER_H_
