#ifndef TANDOMAR_TESTS_FUZZING_TICKET_FUZZ_FIXTURE_H_
#define TANDOMAR_TESTS_FUZZING_TICKET_FUZZ_FIXTURE_H_

#include <cstdint>
#include <string_view>

#include "common/byte_array.h"
#include "common/result.h"
#include "native_protocol/messages.h"
#include "session_ticket/session_request.h"
#include "support/ticket_fixtures.h"

// The device, clock and signing key the ticket fuzz targets verify against:
// those of the unit tests (support/ticket_fixtures.h), whose key is a fixed
// test key that signs nothing else.
namespace tandomar::fuzzing {

inline constexpr std::uint64_t FUZZ_NOW_MS = testing::TICKET_NOW_MS;

const native_protocol::Uuid& fuzz_device_id();
const Bytes32& fuzz_device_fingerprint();

// A session-start request carrying `ticket_bytes` signed with the test key.
// Where the bytes parse, the request asks for what they say (session,
// permissions, key id), so that the checks behind the signature decide.
native_protocol::SessionStartCommand signed_request(std::string_view ticket_bytes);

// verify_session_request for the test device at FUZZ_NOW_MS.
Result<session_ticket::VerifiedSessionRequest, session_ticket::SessionRequestRejection>
verify_on_fuzz_device(const native_protocol::SessionStartCommand& request);

}  // namespace tandomar::fuzzing

#endif  // TANDOMAR_TESTS_FUZZING_TICKET_FUZZ_FIXTURE_H_
