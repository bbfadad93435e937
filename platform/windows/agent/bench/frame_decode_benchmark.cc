// The reader thread's work per message: one frame read off standard input
// and decoded under the strict rules.

#include <benchmark/benchmark.h>

#include "bench/bench_messages.h"
#include "bench/in_memory_streams.h"
#include "browser_peer/host_process.h"
#include "native_host/native_messaging.h"

namespace tandomar::bench {
namespace {

constexpr std::string_view AGENT_CHALLENGE = "0123456789abcdef0123456789abcdef";

void BM_FrameAndDecodePointerControl(benchmark::State& state) {
  RepeatingInput input(browser_peer::encode_frame(
      command_payload(AGENT_CHALLENGE, 1, pointer_control_command(1, true))));
  native_host::FrameReader reader(input);
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the loop counter
    native_host::ReaderEvent event = reader.next();
    if (!std::holds_alternative<native_protocol::IncomingMessage>(event)) {
      state.SkipWithError("the frame did not decode");
      break;
    }
    benchmark::DoNotOptimize(event);
  }
}
BENCHMARK(BM_FrameAndDecodePointerControl);

}  // namespace
}  // namespace tandomar::bench
