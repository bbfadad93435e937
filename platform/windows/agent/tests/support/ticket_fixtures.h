#ifndef TANDOMAR_TESTS_SUPPORT_TICKET_FIXTURES_H_
#define TANDOMAR_TESTS_SUPPORT_TICKET_FIXTURES_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "native_protocol/messages.h"
#include "session_ticket/session_request.h"
#include "session_ticket/session_ticket.pb.h"
#include "session_ticket/ticket_validation.h"
#include "ticket_issuer/ticket_signer.h"

// A valid session ticket for the device of host_fixtures.h, the key that
// signs it and the session-start request that carries it.
namespace tandomar::testing {

// The clock of the ticket tests: 2026-12-12 12:00:00.250 UTC.
inline constexpr std::uint64_t TICKET_NOW_MS = 1'796'212'800'250;
inline constexpr std::uint64_t TICKET_NOW_S = TICKET_NOW_MS / 1000;
inline constexpr std::string_view REQUESTER_DEVICE_ID = "3b0f7c1e-9a2d-4e5f-8b6c-7d8e9f0a1b2c";
inline constexpr std::string_view TICKET_KEY_ID = "issuer-2026-12";

// The same key pair every time.
const ticket_issuer::SigningKey& ticket_signing_key();

// One "trustedTicketKeys" entry naming `key` as `key_id`.
std::string trusted_ticket_key_json(const ticket_issuer::SigningKey& key, std::string_view key_id);
// valid_config_json() pinning ticket_signing_key() as TICKET_KEY_ID.
std::string pinned_config_json();

// Issued 10 s before TICKET_NOW_S, living 120 s, granting VIEW_SCREEN and
// SEND_POINTER for SESSION_ID, from REQUESTER_DEVICE_ID to DEVICE_ID.
session_ticket::SessionTicket valid_session_ticket();

// What the host expects of that ticket at TICKET_NOW_S.
session_ticket::TicketExpectations valid_ticket_expectations();

// A session-start request for SESSION_ID carrying `signed_ticket`, signed
// by ticket_signing_key(), with a lease ending 300 s after TICKET_NOW_MS.
native_protocol::SessionStartCommand session_start_request(std::string signed_ticket);
// The same, carrying valid_session_ticket().
native_protocol::SessionStartCommand valid_session_start_request();

// A request like valid_session_start_request() that may also use the
// keyboard; each nonce gives another ticket for the same session, requester,
// permissions and display, and so a refresh of it.
native_protocol::SessionStartCommand keyboard_session_start(std::uint8_t nonce);

// What verify_session_request makes of valid_session_start_request() at
// TICKET_NOW_MS for this device: the request a session starts from.
session_ticket::VerifiedSessionRequest verified_session_request();

// A request with a ticket issued just now by the real clock, for tests of
// the real host, which reads its own: the ticket grants `permissions` (in
// this order, which must ascend), the lease ends in 300 s, and `tamper` may
// change the ticket bytes before `key` signs them under `key_id`.
native_protocol::SessionStartCommand current_session_start(
    std::vector<native_protocol::PermissionName> permissions =
        {native_protocol::PermissionName::ViewScreen, native_protocol::PermissionName::SendPointer},
    const std::function<void(std::string&)>& tamper = [](std::string&) {},
    const ticket_issuer::SigningKey& key = ticket_signing_key(),
    std::string_view key_id = TICKET_KEY_ID);

// A key the fixtures' hosts never pin.
const ticket_issuer::SigningKey& stranger_signing_key();

// The "command" member of a session-start message carrying `request`, as
// the extension writes it.
std::string session_start_json(const native_protocol::SessionStartCommand& request);

// Bytes from a list of byte values, for hand-written encodings.
std::string bytes_of(std::initializer_list<int> values);

}  // namespace tandomar::testing

#endif  // TANDOMAR_TESTS_SUPPORT_TICKET_FIXTURES_H_
