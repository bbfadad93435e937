#ifndef TANDOMAR_TESTS_FUZZING_VERIFIED_REQUEST_CHECKS_H_
#define TANDOMAR_TESTS_FUZZING_VERIFIED_REQUEST_CHECKS_H_

#include "native_protocol/messages.h"
#include "session_ticket/session_request.h"

namespace tandomar::fuzzing {

// Checks that a request verify_on_fuzz_device accepted keeps every rule it
// was accepted under, read afresh from the request and the ticket's own
// bytes, and that the verified request says what they say. A broken rule
// aborts.
void check_verified_request(const native_protocol::SessionStartCommand& request,
                            const session_ticket::VerifiedSessionRequest& verified);

}  // namespace tandomar::fuzzing

#endif  // TANDOMAR_TESTS_FUZZING_VERIFIED_REQUEST_CHECKS_H_
