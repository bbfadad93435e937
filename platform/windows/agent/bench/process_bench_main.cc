// The whole-process benchmarks and the one table of every figure:
//   tandomar-process-bench --bin-dir=DIR [--rounds=10000] [--repeats=5]
//       [--starts=31] [--micro-results=FILE] [--windows-exe=FILE]
// DIR holds tandomar-native-host, tandomar-native-host-desktop-doubles,
// tandomar-echo-host and tandomar-handoff-echo-host; FILE is
// tandomar-microbench's JSON output. Runs of the host and of the echo hosts
// alternate, so that a busy moment on the machine falls on all of them. Exits with status 1 when a
// run failed, whatever the figures.

#include <sodium.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include "bench/bench_report.h"
#include "bench/latency_statistics.h"
#include "bench/process_measurements.h"
#include "support/command_line_option.h"

namespace tandomar::bench {
namespace {

struct Options {
  std::string bin_dir;
  int rounds = 10'000;
  int repeats = 5;
  int starts = 31;
  std::string micro_results;
  std::string windows_exe;
};

std::optional<Options> parse_options(int argc, char** argv) {
  Options options;
  // The counts are read as text so take_option can fill them like the other options; seeding them
  // with the defaults keeps a default when its option is absent.
  std::string rounds = std::to_string(options.rounds);
  std::string repeats = std::to_string(options.repeats);
  std::string starts = std::to_string(options.starts);
  for (int i = 1; i < argc; ++i) {
    // An argument matching none of these prefixes fails the whole parse, which main turns into the
    // usage message.
    if (!testing::take_option(argv[i], {{"--bin-dir=", &options.bin_dir},
                                        {"--rounds=", &rounds},
                                        {"--repeats=", &repeats},
                                        {"--starts=", &starts},
                                        {"--micro-results=", &options.micro_results},
                                        {"--windows-exe=", &options.windows_exe}})) {
      return std::nullopt;
    }
  }
  options.rounds = std::stoi(rounds);
  options.repeats = std::stoi(repeats);
  options.starts = std::stoi(starts);
  // A run needs the binary folder and at least one round, repeat and start; zero or negative
  // counts are refused here rather than giving empty figures.
  if (options.bin_dir.empty() || options.rounds < 1 || options.repeats < 1 || options.starts < 1) {
    return std::nullopt;
  }
  return options;
}

// Converts the nanosecond timings to microseconds before taking the percentile: 1,500 ns becomes
// 1.5 us.
double percentile_us(const std::vector<std::int64_t>& nanoseconds, double fraction) {
  std::vector<double> microseconds;
  microseconds.reserve(nanoseconds.size());
  for (const std::int64_t ns : nanoseconds)
    microseconds.push_back(static_cast<double>(ns) / 1000.0);
  return percentile(std::move(microseconds), fraction);
}

enum class Peer { Host, Echo, HandoffEcho };

// Host, echo and (when asked) hand-off echo runs, alternating.
template <typename Run>
RoundTripFigures round_trips(int repeats, bool with_handoff, Run run) {
  // completed starts true and is only ever cleared, so one failed run in any repeat marks the
  // whole figure incomplete.
  RoundTripFigures figures;
  figures.completed = true;
  Pairing medians, p99s, handoff_medians;
  for (int i = 0; i < repeats; ++i) {
    const RoundTripRun host = run(Peer::Host);
    const RoundTripRun echo = run(Peer::Echo);
    // Without the hand-off echo, a default-constructed run takes its place, so the sums below
    // treat every repeat alike.
    const RoundTripRun handoff = with_handoff ? run(Peer::HandoffEcho) : RoundTripRun{};
    figures.completed = figures.completed && host.completed && echo.completed &&
                        (!with_handoff || handoff.completed);
    figures.failed_replies += host.failed_replies + echo.failed_replies + handoff.failed_replies;
    figures.host_peak_kib = std::max(figures.host_peak_kib, host.peak_resident_kib);
    // A repeat without timings from the host or the echo pairs nothing, though its completion,
    // failures and peak still count above.
    if (host.nanoseconds.empty() || echo.nanoseconds.empty()) continue;
    // The echo median is the floor for both the host's and the hand-off echo's medians in the same
    // repeat.
    const double echo_median = percentile_us(echo.nanoseconds, 0.5);
    medians.add(percentile_us(host.nanoseconds, 0.5), echo_median);
    p99s.add(percentile_us(host.nanoseconds, 0.99), percentile_us(echo.nanoseconds, 0.99));
    if (!handoff.nanoseconds.empty()) {
      handoff_medians.add(percentile_us(handoff.nanoseconds, 0.5), echo_median);
    }
  }
  // With no paired repeat there is nothing to report, so the result is marked incomplete and its
  // medians are not filled in.
  if (medians.empty()) {
    figures.completed = false;
    return figures;
  }
  figures.median_us = medians.result();
  figures.p99_us = p99s.result();
  // Hand-off figures are filled only when some repeat timed the hand-off echo, so the control
  // figures never have them.
  if (!handoff_medians.empty()) figures.handoff_median_us = handoff_medians.result();
  return figures;
}

int run(const Options& options) {
  const std::filesystem::path bin(options.bin_dir);
  const std::string host = (bin / "tandomar-native-host").string();
  const std::string double_host = (bin / "tandomar-native-host-desktop-doubles").string();
  const std::string echo_host = (bin / "tandomar-echo-host").string();
  const std::string handoff_echo_host = (bin / "tandomar-handoff-echo-host").string();
  // One folder, holding the host configuration, serves every run below and is removed when run
  // returns.
  const HostFolder folder;
  // Maps a peer to its executable: host_program is the real host for status runs and the
  // desktop-doubles host for control runs, and the echo peers are shared.
  const auto program = [&](Peer peer, const std::string& host_program) -> const std::string& {
    switch (peer) {
      case Peer::Host:
        return host_program;
      case Peer::Echo:
        return echo_host;
      case Peer::HandoffEcho:
        break;
    }
    return handoff_echo_host;
  };

  ProcessFigures figures;
  figures.rounds = options.rounds;
  figures.repeats = options.repeats;
  figures.starts = options.starts;
  figures.status = round_trips(options.repeats, true, [&](Peer peer) {
    // peer != Peer::Host marks either echo host, which gets no handshake and whose replies are
    // checked byte for byte.
    return run_status_round_trips(program(peer, host), peer != Peer::Host, folder, options.rounds);
  });
  figures.control = round_trips(options.repeats, false, [&](Peer peer) {
    return run_control_round_trips(program(peer, double_host), peer != Peer::Host, folder,
                                   options.rounds);
  });

  // Each start of the host is paired with the echo host's start right after
  // it; the ratio is the median of the pairs' ratios.
  Pairing starts;
  figures.start_up_completed = true;
  // A start that fails on either side drops that pair and clears start_up_completed, but the loop
  // goes on so the other pairs still give figures.
  for (int i = 0; i < options.starts; ++i) {
    const std::optional<std::int64_t> host_ns = time_start_up(host, false, folder);
    const std::optional<std::int64_t> echo_ns = time_start_up(echo_host, true, folder);
    if (!host_ns || !echo_ns) {
      figures.start_up_completed = false;
      continue;
    }
    // Nanoseconds become milliseconds: 12,500,000 ns is 12.5 ms.
    starts.add(static_cast<double>(*host_ns) / 1e6, static_cast<double>(*echo_ns) / 1e6);
  }
  if (starts.empty()) {
    figures.start_up_completed = false;
  } else {
    figures.start_up_ms = starts.result();
  }

  // The size is recorded only for a regular file, and the error-code overloads report problems
  // without throwing.
  std::error_code ignored;
  if (!options.windows_exe.empty() &&
      std::filesystem::is_regular_file(options.windows_exe, ignored)) {
    figures.windows_exe_bytes = std::filesystem::file_size(options.windows_exe, ignored);
  }
  // Micro-benchmark figures are read only when a results file was named; otherwise the report gets
  // none.
  const std::optional<MicroFigures> micro =
      options.micro_results.empty() ? std::nullopt : read_micro_figures(options.micro_results);
  print_report(std::cout, micro, figures);
  // The report is printed whatever happened; the exit status then says whether every run completed
  // and every reply was as expected.
  const bool all_ran = figures.status.completed && figures.control.completed &&
                       figures.start_up_completed && figures.status.failed_replies == 0 &&
                       figures.control.failed_replies == 0;
  return all_ran ? 0 : 1;
}

}  // namespace
}  // namespace tandomar::bench

int main(int argc, char** argv) {
  const auto options = tandomar::bench::parse_options(argc, argv);
  if (!options) {
    std::cerr << "usage: tandomar-process-bench --bin-dir=DIR [--rounds=N] [--repeats=N] "
                 "[--starts=N] [--micro-results=FILE] [--windows-exe=FILE]\n";
    return 2;
  }
  // Session tickets are signed here.
  if (sodium_init() < 0) return 1;
  return tandomar::bench::run(*options);
}
