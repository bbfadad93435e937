/*
 * Reads Google Benchmark's JSON into nanosecond figures by name, then prints every figure as a
 * Markdown table row: the figure, what was measured, its goal and a verdict of met, missed or
 * failed. print_report opens with the UTC date, the online cores and the CPU model.
 * print_browser_report adds a second table in the same style. An absent figure shows as "not
 * measured", and an unfinished run turns its verdict into "failed" whatever its ratio.
 */
#include "bench/bench_report.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>

namespace tandomar::bench {
namespace {

// The control path and memory goals use a strict less-than; the three ratio goals use
// less-than-or-equal.
constexpr double CONTROL_PATH_GOAL_US = 5.0;
constexpr double VERIFICATION_RATIO_GOAL = 1.2;
constexpr double ROUND_TRIP_RATIO_GOAL = 2.0;
constexpr double START_UP_RATIO_GOAL = 1.25;
constexpr double PEAK_MEMORY_GOAL_MIB = 8.0;

// Formats one double with a printf pattern into at most 64 characters, so longer output is cut
// off.
std::string format(const char* pattern, double value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

// Prints host, echo and the stored ratio, which can differ from host divided by echo when it is a
// median of per-run ratios; host 12.5, echo 5 and ratio 2.4 print "12.50 / 5.00 µs = 2.40×".
std::string versus(const Comparison& c, const char* unit) {
  return format("%.2f", c.host) + " / " + format("%.2f", c.echo) + " " + unit + " = " +
         format("%.2f×", c.ratio);
}

std::string verdict(bool met) { return met ? "met" : "missed"; }

class Table {
 public:
  // The header and separator are written on construction, so each Table starts a fresh Markdown
  // table on the stream.
  explicit Table(std::ostream& out) : out_(out) {
    out_ << "| Figure | Measured | Goal | Result |\n|---|---|---|---|\n";
  }
  void row(const std::string& figure, const std::string& measured, const std::string& goal,
           const std::string& result) {
    out_ << "| " << figure << " | " << measured << " | " << goal << " | " << result << " |\n";
  }

 private:
  std::ostream& out_;
};

std::string today() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  char text[16];
  std::tm utc{};
  gmtime_r(&now, &utc);
  std::strftime(text, sizeof text, "%Y-%m-%d", &utc);
  return text;
}

// Returns the text after the colon of the first "model name" line, with leading spaces dropped. It
// returns "unknown CPU" when there is no such line or the file cannot be read.
std::string cpu_model() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    if (!line.starts_with("model name")) continue;
    const std::size_t colon = line.find(':');
    if (colon != std::string::npos) return line.substr(line.find_first_not_of(' ', colon + 1));
  }
  return "unknown CPU";
}

void micro_rows(Table& table, const std::optional<MicroFigures>& micro) {
  // Looks up a benchmark's nanoseconds and turns them into microseconds: 3200 ns becomes 3.2 µs.
  // Missing figures or an unknown name give nullopt.
  const auto figure = [&](const char* name) -> std::optional<double> {
    if (!micro) return std::nullopt;
    const auto found = micro->find(name);
    if (found == micro->end()) return std::nullopt;
    return found->second / 1000.0;  // microseconds
  };
  const char* missing = "not measured";
  const std::optional<double> control = figure("BM_ControlPath");
  // This is the only micro figure with a verdict; 4.8 µs is met and exactly 5 µs is missed,
  // because the goal is strict.
  table.row("Control path in-process: pointer command, decode to framed reply",
            control ? format("%.2f µs", *control) : missing,
            format("< %.0f µs", CONTROL_PATH_GOAL_US),
            control ? verdict(*control < CONTROL_PATH_GOAL_US) : missing);
  const std::optional<double> decode = figure("BM_FrameAndDecodePointerControl");
  table.row("Frame read and strict decode of that command",
            decode ? format("%.2f µs", *decode) : missing, "—", "—");
  const std::optional<double> status = figure("BM_StatusCommand");
  table.row("Status command in-process, decode to framed reply",
            status ? format("%.2f µs", *status) : missing, "—", "—");
  const std::optional<double> verify = figure("BM_VerificationBesideBareCheck.verify_ns");
  const std::optional<double> bare = figure("BM_VerificationBesideBareCheck.bare_ns");
  if (verify && bare) {
    // Unlike the process comparisons, this ratio is computed from the two medians: 60 µs beside 55
    // µs gives 1.09, which is met.
    const Comparison c{*verify, *bare, *verify / *bare};
    table.row("Session-start verification / bare Ed25519 check, timed in turns", versus(c, "µs"),
              format("≤ %.1f×", VERIFICATION_RATIO_GOAL),
              verdict(c.ratio <= VERIFICATION_RATIO_GOAL));
  } else {
    table.row("Session-start verification / bare Ed25519 check, timed in turns", missing, "≤ 1.2×",
              missing);
  }
}

void round_trip_rows(Table& table, const char* name, const RoundTripFigures& figures) {
  // The notes are appended to the measured text, so a failed run or wrong replies still show their
  // timings.
  const std::string failed = figures.completed ? "" : " (a run failed)";
  const std::string wrong =
      figures.failed_replies == 0
          ? ""
          : " (" + std::to_string(figures.failed_replies) + " failed replies)";
  // The verdict is "failed" on any incomplete run or failed reply; only otherwise is the median
  // ratio held to its goal.
  table.row(std::string(name) + " round trip, median: host / echo",
            versus(figures.median_us, "µs") + failed + wrong,
            format("≤ %.0f×", ROUND_TRIP_RATIO_GOAL),
            figures.completed && figures.failed_replies == 0
                ? verdict(figures.median_us.ratio <= ROUND_TRIP_RATIO_GOAL)
                : "failed");
  table.row(std::string(name) + " round trip, 99th percentile: host / echo",
            versus(figures.p99_us, "µs"), "—", "—");
  // The hand-off row appears only when that comparison was measured.
  if (figures.handoff_median_us) {
    table.row(std::string(name) +
                  " round trip, median: echo through the host's reader-thread hand-off / echo",
              versus(*figures.handoff_median_us, "µs"), "—", "—");
  }
}

void memory_row(Table& table, const std::string& name, long kib) {
  const double mib = static_cast<double>(kib) / 1024.0;
  // A peak of zero KiB counts as not measured; 6144 KiB is 6.0 MiB, which is met.
  table.row(name, format("%.1f MiB", mib), format("< %.0f MiB", PEAK_MEMORY_GOAL_MIB),
            kib > 0 ? verdict(mib < PEAK_MEMORY_GOAL_MIB) : "not measured");
}

}  // namespace

std::optional<MicroFigures> read_micro_figures(const std::string& json_path) {
  std::ifstream file(json_path);
  if (!file) return std::nullopt;
  // With exceptions off, bad input parses to a discarded value, which is not an object and so
  // gives nullopt, as a missing file does.
  const nlohmann::json document = nlohmann::json::parse(file, nullptr, /*allow_exceptions=*/false);
  if (!document.is_object() || !document.contains("benchmarks")) return std::nullopt;
  MicroFigures figures;
  for (const nlohmann::json& entry : document["benchmarks"]) {
    // Only median aggregates and plain iterations are used; means, deviations and other aggregates
    // are skipped.
    const bool median = entry.value("aggregate_name", "") == "median";
    const bool single = entry.value("run_type", "") == "iteration";
    if (!median && !single) continue;
    if (entry.value("time_unit", "") != "ns" || !entry.contains("cpu_time")) continue;
    // run_name is preferred, so an aggregate is stored under its benchmark's name, where it meets
    // that benchmark's iterations.
    const std::string name = entry.value("run_name", entry.value("name", ""));
    // A median always overwrites, while a plain iteration is kept only when the name has no figure
    // yet. With repetitions the median wins whatever the order; without them the first iteration
    // stands.
    if (!median && figures.contains(name)) continue;
    figures[name] = entry["cpu_time"].get<double>();
    // A benchmark's own counters, such as the verification's two timings.
    for (const char* counter : {"verify_ns", "bare_ns"}) {
      // Stored as "name.counter", the keys micro_rows looks up for the verification pair.
      if (entry.contains(counter)) figures[name + "." + counter] = entry[counter].get<double>();
    }
  }
  return figures;
}

void print_report(std::ostream& out, const std::optional<MicroFigures>& micro,
                  const ProcessFigures& process) {
  out << "Tandomar native host benchmarks, " << today() << ", " << sysconf(_SC_NPROCESSORS_ONLN)
      << " cores, " << cpu_model() << "\n"
      << "Round trips: medians of " << process.repeats << " interleaved runs of " << process.rounds
      << " commands each; start-up: medians of " << process.starts
      << " interleaved starts; in-process: median CPU time per message.\n\n";
  Table table(out);
  micro_rows(table, micro);
  round_trip_rows(table, "Status", process.status);
  round_trip_rows(table, "Control", process.control);
  // Start-up, like the round trips, reports "failed" instead of a verdict when any start failed.
  table.row(
      "Start-up to first reply: host / echo",
      versus(process.start_up_ms, "ms") + (process.start_up_completed ? "" : " (a start failed)"),
      format("≤ %.2f×", START_UP_RATIO_GOAL),
      process.start_up_completed ? verdict(process.start_up_ms.ratio <= START_UP_RATIO_GOAL)
                                 : "failed");
  memory_row(table, "Peak resident memory, host, status runs", process.status.host_peak_kib);
  memory_row(table, "Peak resident memory, desktop-doubles host, session runs",
             process.control.host_peak_kib);
  // Bytes are divided by 1e6 to give decimal megabytes: 2,500,000 bytes print as 2.50 MB.
  table.row("Windows .exe size",
            process.windows_exe_bytes
                ? format("%.2f MB", static_cast<double>(*process.windows_exe_bytes) / 1e6)
                : "not built",
            "—", "—");
}

void print_browser_report(std::ostream& out, const BrowserFigures& browser) {
  out << "\nThrough the browser, " << today() << ": headless Chromium, the test extension timing "
      << "with performance.now() (steps of " << format("%.3f", browser.clock_step_ms)
      << " ms here); round trips: medians of " << browser.repeats << " interleaved runs of "
      << browser.rounds << " status commands each.\n\n";
  Table table(out);
  const auto round_trip_rows = [&](const std::string& name,
                                   const std::optional<BrowserRoundTrips>& figures,
                                   const std::string& missing) {
    // nullopt means the pair was never measured, and missing says why.
    if (!figures) {
      table.row("Status through the browser, median: " + name, missing, "—", "—");
      return;
    }
    // A zero ratio is the default measure_status_round_trips leaves when connecting failed or no
    // run had all its rounds timed.
    if (figures->median_ms.ratio == 0) {
      table.row("Status through the browser, median: " + name, "failed: no run completed", "—",
                "—");
      return;
    }
    const std::string failed =
        figures->completed
            ? ""
            : " (failed, " + std::to_string(figures->failed_replies) + " wrong replies)";
    table.row("Status through the browser, median: " + name,
              versus(figures->median_ms, "ms") + failed, "—", "—");
    table.row("Status through the browser, mean of the middle 80 %: " + name,
              versus(figures->mean_ms, "ms"), "—", "—");
    table.row("Status through the browser, 99th percentile: " + name, versus(figures->p99_ms, "ms"),
              "—", "—");
    table.row("Reply size: " + name,
              std::to_string(figures->host_reply_bytes) + " / " +
                  std::to_string(figures->echo_reply_bytes) + " bytes",
              "—", "—");
  };
  round_trip_rows("Linux host / Linux echo", browser.linux_host, "not measured");
  // The Wine rows carry the reason for skipping after "not measured: ".
  round_trip_rows(".exe under Wine / Windows echo under Wine", browser.wine_host,
                  "not measured: " + browser.wine_skipped);
  const auto stream_row = [&](const std::string& name,
                              const std::optional<PointerStreamFigures>& stream,
                              const std::string& missing) {
    const std::string figure = "Pointer stream, " + name + ", send to reply: p50 / p99 / max";
    if (!stream) {
      table.row(figure, missing, "—", "—");
      return;
    }
    // Zero commands counted means the connection or the session start failed before any stream
    // ran.
    if (stream->sent == 0) {
      table.row(figure, "failed: no session ran", "—", "—");
      return;
    }
    const std::string failed =
        stream->completed ? ""
                          : " (failed, " + std::to_string(stream->failed_replies) + " of " +
                                std::to_string(stream->sent) + " refused or lost)";
    table.row(figure + format(", %.0f per second", stream->per_second) +
                  format(" for %.1f s", stream->seconds),
              format("%.2f", stream->p50_ms) + " / " + format("%.2f", stream->p99_ms) + " / " +
                  format("%.2f ms", stream->max_ms) + failed,
              "—", "—");
    // One row per distinct error text, in the map's sorted order, each with its count.
    for (const auto& [text, count] : stream->refusals) {
      table.row("… of which refused: \"" + text + "\"", std::to_string(count), "—", "—");
    }
  };
  stream_row("Linux host on desktop doubles", browser.linux_stream, "not measured");
  stream_row(".exe under Wine", browser.wine_stream, "not measured: " + browser.wine_skipped);
}

}  // namespace tandomar::bench
