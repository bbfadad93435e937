/*
 * Gives the ticket fuzz targets one device, one clock and signed requests to check against. The
 * device id and fingerprint are parsed once from the fixtures' text forms and then cached.
 * signed_request signs any bytes with the test key and, where they parse, copies the ticket's own
 * claims into the request, so that verification gets past the request-to-ticket comparisons.
 */
#include "fuzzing/ticket_fuzz_fixture.h"

#include <algorithm>

#include "native_protocol/permission_name.h"
#include "native_protocol/text_encodings.h"
#include "session_ticket/session_ticket.pb.h"
#include "support/host_fixtures.h"
#include "ticket_issuer/ticket_signer.h"

namespace tandomar::fuzzing {

const native_protocol::Uuid& fuzz_device_id() {
  // Parsed on first use and kept; the result is dereferenced unchecked, so the fixture's DEVICE_ID
  // text must parse.
  static const native_protocol::Uuid id = *native_protocol::parse_uuid_text(testing::DEVICE_ID);
  return id;
}

const Bytes32& fuzz_device_fingerprint() {
  static const Bytes32 fingerprint = [] {
    // Texts decoding to more than 32 bytes are refused; the result is dereferenced unchecked, and
    // a shorter decode leaves the rest of the zeroed array at zero.
    const auto bytes = native_protocol::decode_base64url(testing::DEVICE_FINGERPRINT, 32);
    Bytes32 array{};
    std::copy(bytes->begin(), bytes->end(), array.begin());
    return array;
  }();
  return fingerprint;
}

native_protocol::SessionStartCommand signed_request(std::string_view ticket_bytes) {
  const ticket_issuer::SigningKey& key = testing::ticket_signing_key();
  // The bytes are signed as given, parsed or not, so even malformed tickets carry a valid
  // signature.
  native_protocol::SessionStartCommand request =
      testing::session_start_request(ticket_issuer::base64url(
          ticket_issuer::signed_ticket_bytes(ticket_bytes, key.sign(ticket_bytes))));

  session_ticket::SessionTicket ticket;
  // Bytes that are not a SessionTicket leave the fixture request's own fields in place.
  if (!ticket.ParseFromArray(ticket_bytes.data(), static_cast<int>(ticket_bytes.size())))
    return request;
  // Only a session id exactly as long as a Uuid replaces the request's.
  if (ticket.session_id().size() == native_protocol::Uuid{}.size()) {
    native_protocol::Uuid session_id{};
    std::copy(ticket.session_id().begin(), ticket.session_id().end(), session_id.begin());
    request.session_id = native_protocol::format_uuid_text(session_id);
  }
  const auto& values = ticket.permissions();
  // The list is copied only when every value is in 1..PERMISSION_NAME_COUNT, so the cast below
  // never makes an unnamed enum value; an empty ticket list empties the request's list too.
  if (std::all_of(values.begin(), values.end(), [](int value) {
        return value >= 1 && value <= native_protocol::PERMISSION_NAME_COUNT;
      })) {
    // The ticket numbers permissions from 1, the wire names from 0.
    request.permissions.clear();
    for (const int value : values)
      request.permissions.push_back(static_cast<native_protocol::PermissionName>(value - 1));
  }
  // An empty key id keeps the fixture's.
  if (!ticket.signing_key_id().empty()) request.ticket_key.key_id = ticket.signing_key_id();
  return request;
}

Result<session_ticket::VerifiedSessionRequest, session_ticket::SessionRequestRejection>
verify_on_fuzz_device(const native_protocol::SessionStartCommand& request) {
  return session_ticket::verify_session_request(request, fuzz_device_id(),
                                                fuzz_device_fingerprint(), FUZZ_NOW_MS);
}

}  // namespace tandomar::fuzzing
