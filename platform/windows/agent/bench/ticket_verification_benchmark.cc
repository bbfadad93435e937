// Session-start verification against the one step it cannot avoid: the
// bare Ed25519 check of the same signature over the same bytes. The two run
// in turns within each iteration and each is timed on the thread's CPU
// clock, so that a busy moment on a shared machine falls on both alike.

#include <benchmark/benchmark.h>
#include <sodium.h>
#include <time.h>

#include <cstdint>

#include "native_host/host_config.h"
#include "native_protocol/text_encodings.h"
#include "session_ticket/session_request.h"
#include "session_ticket/ticket_codec.h"
#include "support/host_fixtures.h"
#include "support/ticket_fixtures.h"

namespace tandomar::bench {
namespace {

std::int64_t thread_cpu_ns() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// What the bare check is given: the signature, the domain-prefixed ticket
// bytes it signs, and the key, all taken from the request.
struct BareCheck {
  std::string signature;
  std::string message;
  std::array<std::uint8_t, 32> public_key{};

  bool verifies() const {
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                       reinterpret_cast<const unsigned char*>(message.data()),
                                       message.size(), public_key.data()) == 0;
  }
};

BareCheck bare_check_of(const native_protocol::SessionStartCommand& request) {
  const auto bytes =
      *native_protocol::decode_base64url(request.signed_ticket, session_ticket::MAX_TICKET_BYTES);
  const auto signed_ticket = *session_ticket::decode_signed_session_ticket(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
      session_ticket::MAX_TICKET_BYTES);
  return {signed_ticket.signature(),
          std::string(session_ticket::TICKET_SIGNATURE_DOMAIN) + signed_ticket.ticket(),
          testing::ticket_signing_key().public_key()};
}

// Reports verify_ns and bare_ns, CPU time per call of each.
void BM_VerificationBesideBareCheck(benchmark::State& state) {
  const native_protocol::SessionStartCommand request = testing::valid_session_start_request();
  const native_host::ValidatedHostConfig device =
      *native_host::validate_host_config(testing::valid_host_config());
  const BareCheck bare = bare_check_of(request);
  std::int64_t verify_ns = 0;
  std::int64_t bare_ns = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the loop counter
    const std::int64_t started = thread_cpu_ns();
    auto verified = session_ticket::verify_session_request(request, device.target_device_id,
                                                           device.target_identity_fingerprint,
                                                           testing::TICKET_NOW_MS);
    const std::int64_t verified_at = thread_cpu_ns();
    const bool bare_verified = bare.verifies();
    const std::int64_t checked_at = thread_cpu_ns();
    if (!verified || !bare_verified) {
      state.SkipWithError("the request did not verify");
      return;
    }
    benchmark::DoNotOptimize(verified);
    verify_ns += verified_at - started;
    bare_ns += checked_at - verified_at;
  }
  const auto per_call = [&](std::int64_t total) {
    return static_cast<double>(total) / static_cast<double>(state.iterations());
  };
  state.counters["verify_ns"] = per_call(verify_ns);
  state.counters["bare_ns"] = per_call(bare_ns);
}
BENCHMARK(BM_VerificationBesideBareCheck);

}  // namespace
}  // namespace tandomar::bench
