// Fuzzes the ticket decoders and, behind the signature, the ticket's
// validation: the input is the bytes of a SessionTicket. They are decoded
// as both ticket messages, then signed here with the fuzz key and verified
// inside a session-start request that asks for what they say, so every
// mutation reaches the checks a valid signature leads to.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <google/protobuf/stubs/logging.h>

#include "fuzzing/fuzz_check.h"
#include "fuzzing/ticket_fuzz_fixture.h"
#include "fuzzing/verified_request_checks.h"
#include "native_protocol/text_encodings.h"
#include "session_ticket/ticket_codec.h"
#include "support/ticket_fixtures.h"

namespace {

using namespace tandomar;
using session_ticket::MAX_TICKET_BYTES;
using session_ticket::TicketDecodeReason;

// A decoder accepts only the canonical encoding of what it holds, and the
// canonical encoding of anything protobuf reads is accepted.
template <typename Message, typename Decode, typename Encode>
void check_canonical_decoding(std::string_view bytes, Decode decode, Encode encode) {
  const auto decoded = decode(bytes, MAX_TICKET_BYTES);
  if (bytes.size() > MAX_TICKET_BYTES) {
    FUZZ_CHECK(!decoded && decoded.error().reason == TicketDecodeReason::InputOverLimit);
    return;
  }
  if (decoded) FUZZ_CHECK(encode(*decoded) == bytes);
  Message lenient;
  if (!lenient.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) {
    FUZZ_CHECK(!decoded && decoded.error().reason == TicketDecodeReason::Malformed);
    return;
  }
  const std::string canonical = encode(lenient);
  const auto again = decode(canonical, MAX_TICKET_BYTES);
  FUZZ_CHECK(canonical.size() > MAX_TICKET_BYTES || (again && encode(*again) == canonical));
}

// The signature covers every byte: one flipped bit, or the key of someone
// else, and the same request is refused.
void check_signature_binds(const native_protocol::SessionStartCommand& request) {
  auto signed_bytes =
      native_protocol::decode_base64url(request.signed_ticket, 2 * MAX_TICKET_BYTES);
  FUZZ_CHECK(signed_bytes && !signed_bytes->empty());
  native_protocol::SessionStartCommand tampered = request;
  signed_bytes->back() ^= 0x01;  // the signature is written last
  tampered.signed_ticket = native_protocol::encode_base64url(*signed_bytes);
  FUZZ_CHECK(!fuzzing::verify_on_fuzz_device(tampered));

  native_protocol::SessionStartCommand other = request;
  other.ticket_key.public_key =
      native_protocol::encode_base64url(tandomar::testing::stranger_signing_key().public_key());
  FUZZ_CHECK(!fuzzing::verify_on_fuzz_device(other));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // protobuf logs each string field that is not UTF-8; mutants are full of them.
  const google::protobuf::LogSilencer quiet_protobuf;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  check_canonical_decoding<session_ticket::SessionTicket>(
      bytes, session_ticket::decode_session_ticket, [](const session_ticket::SessionTicket& t) {
        return session_ticket::encode_session_ticket(t);
      });
  check_canonical_decoding<session_ticket::SignedSessionTicket>(
      bytes, session_ticket::decode_signed_session_ticket,
      [](const session_ticket::SignedSessionTicket& t) {
        return session_ticket::encode_signed_session_ticket(t);
      });

  const native_protocol::SessionStartCommand request = fuzzing::signed_request(bytes);
  const auto verified = fuzzing::verify_on_fuzz_device(request);
  if (!verified) return 0;
  fuzzing::check_verified_request(request, *verified);
  check_signature_binds(request);
  return 0;
}
