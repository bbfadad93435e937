// Session-start verification against the one step it cannot avoid: the
// bare Ed25519 check of the same signature over the same bytes.

#include <benchmark/benchmark.h>
#include <sodium.h>

#include "native_host/host_config.h"
#include "native_protocol/text_encodings.h"
#include "session_ticket/session_request.h"
#include "session_ticket/ticket_codec.h"
#include "support/host_fixtures.h"
#include "support/ticket_fixtures.h"

namespace tandomar::bench {
namespace {

void BM_VerifySessionRequest(benchmark::State& state) {
  const native_protocol::SessionStartCommand request = testing::valid_session_start_request();
  const native_host::ValidatedHostConfig device =
      *native_host::validate_host_config(testing::valid_host_config());
  for (auto _ : state) {
    auto verified = session_ticket::verify_session_request(request, device.target_device_id,
                                                           device.target_identity_fingerprint,
                                                           testing::TICKET_NOW_MS);
    if (!verified) {
      state.SkipWithError("the request did not verify");
      break;
    }
    benchmark::DoNotOptimize(verified);
  }
}
BENCHMARK(BM_VerifySessionRequest);

void BM_BareSignatureCheck(benchmark::State& state) {
  const native_protocol::SessionStartCommand request = testing::valid_session_start_request();
  const auto bytes =
      *native_protocol::decode_base64url(request.signed_ticket, session_ticket::MAX_TICKET_BYTES);
  const auto signed_ticket = *session_ticket::decode_signed_session_ticket(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
      session_ticket::MAX_TICKET_BYTES);
  const std::string message =
      std::string(session_ticket::TICKET_SIGNATURE_DOMAIN) + signed_ticket.ticket();
  const auto* signature = reinterpret_cast<const unsigned char*>(signed_ticket.signature().data());
  const auto& public_key = testing::ticket_signing_key().public_key();
  for (auto _ : state) {
    const int verified = crypto_sign_verify_detached(
        signature, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
        public_key.data());
    if (verified != 0) {
      state.SkipWithError("the signature did not verify");
      break;
    }
    benchmark::DoNotOptimize(verified);
  }
}
BENCHMARK(BM_BareSignatureCheck);

}  // namespace
}  // namespace tandomar::bench
