#ifndef TANDOMAR_BENCH_BENCH_REPORT_H_
#define TANDOMAR_BENCH_BENCH_REPORT_H_

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Every figure of the benchmarks, against its goal, as one Markdown table.
namespace tandomar::bench {

// The micro-benchmarks' median CPU time per iteration, in nanoseconds, by
// benchmark name, and their counters as "name.counter", read from Google
// Benchmark's JSON output.
using MicroFigures = std::map<std::string, double>;
std::optional<MicroFigures> read_micro_figures(const std::string& json_path);

// A host against the echo floor.
struct Comparison {
  double host = 0;
  double echo = 0;
  double ratio = 0;  // the median of host / echo over runs or pairs of starts
};

struct RoundTripFigures {
  Comparison median_us;  // medians over the runs of each run's median
  Comparison p99_us;     // medians over the runs of each run's 99th percentile
  // The echo through the host's reader-thread hand-off against the plain
  // echo: the floor of the host's design, measured on status frames.
  std::optional<Comparison> handoff_median_us;
  long host_peak_kib = 0;  // the largest of the host's runs
  std::size_t failed_replies = 0;
  bool completed = false;  // every run started, talked and ended cleanly
};

struct ProcessFigures {
  int rounds = 0;
  int repeats = 0;
  int starts = 0;
  RoundTripFigures status;
  RoundTripFigures control;
  Comparison start_up_ms;  // medians of the interleaved starts and of their ratios
  bool start_up_completed = false;
  std::optional<std::uintmax_t> windows_exe_bytes;
};

// The date and this machine, then the table; without micro figures their
// rows say so.
void print_report(std::ostream& out, const std::optional<MicroFigures>& micro,
                  const ProcessFigures& process);

// Round trips timed by the extension in the browser: one host and the echo
// floor of its platform, registered the same way, in alternating runs.
struct BrowserRoundTrips {
  Comparison median_ms;  // medians over the runs of each run's median
  // Medians over the runs of each run's mean of its middle 80 %: finer
  // than the median when the browser's clock moves in coarse steps.
  Comparison mean_ms;
  Comparison p99_ms;  // medians over the runs of each run's 99th percentile
  std::size_t failed_replies = 0;
  // The replies as JSON text: the browser parses and copies each one.
  std::size_t host_reply_bytes = 0;
  std::size_t echo_reply_bytes = 0;
  bool completed = false;  // every run connected and every round was answered
};

// Pointer commands sent on a fixed schedule in a running session, each
// timed from its send to its reply.
struct PointerStreamFigures {
  double per_second = 0;
  double seconds = 0;
  std::size_t sent = 0;
  double p50_ms = 0;
  double p99_ms = 0;
  double max_ms = 0;
  std::size_t failed_replies = 0;               // refused, or never answered
  std::map<std::string, std::size_t> refusals;  // by the host's error text
  bool completed = false;
};

struct BrowserFigures {
  int rounds = 0;
  int repeats = 0;
  double clock_step_ms = 0;  // the smallest step of the extension's clock
  std::optional<BrowserRoundTrips> linux_host;
  std::optional<BrowserRoundTrips> wine_host;
  std::string wine_skipped;  // why there are no Wine figures, when there are none
  std::optional<PointerStreamFigures> linux_stream;  // the Linux host on desktop doubles
  std::optional<PointerStreamFigures> wine_stream;   // the .exe under Wine
};

// The browser's figures as a second table in the same style.
void print_browser_report(std::ostream& out, const BrowserFigures& browser);

}  // namespace tandomar::bench

#endif  // TANDOMAR_BENCH_BENCH_REPORT_H_
