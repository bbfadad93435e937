/*
 * Drives headless Chromium with the test extension to time native hosts from the browser side.
 * BrowserBench owns a scratch folder with a host config under localappdata, a recording wrapper
 * folder per host and the profile with each host's manifest. Hosts are registered before start,
 * and run, start_run and result_of need start to have succeeded. The measurement functions connect
 * through extension scenarios, time the traffic, disconnect and fold the JSON results into report
 * figures.
 */
#include "bench/browser_measurements.h"

#include <chrono>
#include <utility>

#include "bench/bench_messages.h"
#include "bench/latency_statistics.h"
#include "browser/driver/extension_id.h"
#include "browser/driver/native_host_manifest.h"
#include "host_files/host_files.h"
#include "native_host/trusted_web_origin.h"
#include "support/host_fixtures.h"
#include "support/ticket_fixtures.h"

namespace tandomar::bench {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// The first start of a profile is the slow one.
constexpr auto START_LIMIT = 60s;
// Safety limits only: a run of many rounds, or Wine, takes a while.
constexpr auto SCENARIO_LIMIT = 600s;
// The share of each end of a run left out of its mean: a few slow rounds,
// when the machine was busy elsewhere, would outweigh the rest.
constexpr double TRIMMED = 0.1;

// Without an "ms" member a run yields no timings, which callers treat as an incomplete run.
std::vector<double> milliseconds_of(const Json& result) {
  std::vector<double> ms;
  if (!result.contains("ms")) return ms;
  for (const Json& value : result["ms"]) ms.push_back(value.get<double>());
  return ms;
}

// A handshaking host counts as connected only once its reply is a "ready" message; the echo host
// only needs a "connected" member.
bool connected(const Json& result, bool handshake) {
  if (!handshake) return result.contains("connected");
  return result.contains("ready") && result["ready"].value("type", "") == "ready";
}

}  // namespace

BrowserBench::BrowserBench(std::string chromium, std::filesystem::path extension)
    : chromium_(std::move(chromium)), extension_(std::move(extension)) {
  // If no id can be derived the id stays empty, which the caller checks before going on.
  extension_id_ = browser_tests::extension_id_of(extension_).value_or("");
  local_app_data_ = folder_.path() / "localappdata";
  host_files::write_host_config(local_app_data_, testing::config_json_allowing(extension_id_));
}

void BrowserBench::register_host(const std::string& name, const browser_peer::LaunchCommand& host,
                                 const std::vector<std::string>& trailing) {
  const std::filesystem::path folder = folder_.path() / name;
  std::filesystem::create_directories(folder);
  // The manifest names the wrapper's path, not the host's, so every launch goes through the
  // wrapper in the host's own folder.
  hosts_.emplace_back(name, browser_tests::RecordingHostWrapper(folder, host, trailing));
  browser_tests::write_native_host_manifest(folder_.path() / "profile", name,
                                            hosts_.back().second.path(), extension_id_);
}

bool BrowserBench::start() {
  browser_ = browser_tests::HeadlessChromium::start(
      {chromium_, folder_.path() / "profile", extension_, folder_.path() / "chromium.log"});
  return browser_ && browser_->attach_to_extension(extension_id_, START_LIMIT);
}

Json BrowserBench::run(const std::string& scenario, const Json& args) {
  return browser_->run_scenario(scenario, args, SCENARIO_LIMIT);
}

// Returns without waiting, so the caller can act while the scenario runs; result_of then waits for
// the result.
std::optional<int> BrowserBench::start_run(const std::string& scenario, const Json& args) {
  return browser_->start_scenario(scenario, args);
}

Json BrowserBench::result_of(int run) { return browser_->scenario_result(run, SCENARIO_LIMIT); }

std::string BrowserBench::describe() const {
  std::string text;
  for (const auto& [name, wrapper] : hosts_) text += name + ": " + wrapper.describe();
  return text + "browser log tail:\n" + (browser_ ? browser_->log_tail() : "(no browser)\n");
}

BrowserRoundTrips measure_status_round_trips(BrowserBench& bench, const std::string& host_name,
                                             const std::string& echo_name, int rounds,
                                             int repeats) {
  BrowserRoundTrips figures;
  // Only the host gets the trusted web origin and the handshake check; the echo host is connected
  // without one.
  if (!connected(
          bench.run("measuredConnect",
                    {{"name", host_name}, {"trustedWebOrigin", native_host::TRUSTED_WEB_ORIGIN}}),
          true) ||
      !connected(bench.run("measuredConnect", {{"name", echo_name}}), false)) {
    return figures;
  }
  const Json status = Json::parse(status_command());
  Pairing medians, means, p99s;
  bool all_answered = true;
  // Each repeat times the host and then the echo, so slow spells of the machine fall on both in
  // turn.
  for (int i = 0; i < repeats; ++i) {
    const Json host = bench.run("measuredRoundTrips",
                                {{"name", host_name}, {"rounds", rounds}, {"command", status}});
    const Json echo = bench.run("measuredRoundTrips",
                                {{"name", echo_name}, {"rounds", rounds}, {"command", status}});
    const std::vector<double> host_ms = milliseconds_of(host);
    const std::vector<double> echo_ms = milliseconds_of(echo);
    // Failures add up over every run and both sides, while reply sizes are overwritten, so the
    // last run's sizes remain.
    figures.failed_replies += host.value("failed", 0u) + echo.value("failed", 0u);
    figures.host_reply_bytes = host.value("replyBytes", 0u);
    figures.echo_reply_bytes = echo.value("replyBytes", 0u);
    // A run short of its rounds on either side is left out of all three pairings and marks the
    // figures incomplete.
    if (host_ms.size() != static_cast<std::size_t>(rounds) ||
        echo_ms.size() != static_cast<std::size_t>(rounds)) {
      all_answered = false;
      continue;
    }
    medians.add(median(host_ms), median(echo_ms));
    means.add(trimmed_mean(host_ms, TRIMMED), trimmed_mean(echo_ms, TRIMMED));
    p99s.add(percentile(host_ms, 0.99), percentile(echo_ms, 0.99));
  }
  bench.run("measuredDisconnect", {{"name", host_name}});
  bench.run("measuredDisconnect", {{"name", echo_name}});
  // With no complete run the ratios stay zero, which the browser report prints as no run
  // completed.
  if (medians.empty()) return figures;
  figures.median_ms = medians.result();
  figures.mean_ms = means.result();
  figures.p99_ms = p99s.result();
  figures.completed = all_answered && figures.failed_replies == 0;
  return figures;
}

PointerStreamFigures measure_pointer_stream(BrowserBench& bench, const std::string& host_name,
                                            double per_second, double seconds,
                                            const std::function<bool()>& answer_consent) {
  PointerStreamFigures figures;
  figures.per_second = per_second;
  figures.seconds = seconds;
  if (!connected(
          bench.run("measuredConnect",
                    {{"name", host_name}, {"trustedWebOrigin", native_host::TRUSTED_WEB_ORIGIN}}),
          true)) {
    return figures;
  }
  const std::optional<int> start = bench.start_run(
      "measuredCommand",
      {{"name", host_name},
       {"command", Json::parse(testing::session_start_json(testing::current_session_start()))}});
  // Without a callback, starting the scenario is enough to go on; with one, the callback must also
  // report that consent was answered.
  const bool answered = start && (!answer_consent || answer_consent());
  const Json started = start ? bench.result_of(*start) : Json();
  // A refused consent or a failed start ends here with zero sent, which the report shows as no
  // session ran.
  if (!answered || !started.value("ok", false)) {
    bench.run("measuredDisconnect", {{"name", host_name}});
    return figures;
  }
  const Json stream = bench.run("measuredPointerStream", {{"name", host_name},
                                                          {"sessionId", testing::SESSION_ID},
                                                          {"seconds", seconds},
                                                          {"perSecond", per_second}});
  // The session is stopped after the stream, and a failed stop alone marks the stream incomplete.
  const Json stopped = bench.run(
      "measuredCommand", {{"name", host_name}, {"command", Json::parse(session_stop_command())}});
  bench.run("measuredDisconnect", {{"name", host_name}});

  const std::vector<double> ms = milliseconds_of(stream);
  // Unanswered commands have no timing, so they are added back to count what was sent, and they
  // also count as failed.
  figures.sent = ms.size() + stream.value("unanswered", 0u);
  figures.failed_replies = stream.value("failed", 0u) + stream.value("unanswered", 0u);
  // Kept whole here: a range over items() of a temporary would outlive it.
  const Json refusals = stream.value("refusals", Json::object());
  for (const auto& [text, count] : refusals.items()) {
    figures.refusals[text] = count.get<std::size_t>();
  }
  figures.p50_ms = percentile(ms, 0.5);
  figures.p99_ms = percentile(ms, 0.99);
  figures.max_ms = percentile(ms, 1.0);
  figures.completed = !ms.empty() && figures.failed_replies == 0 && stopped.value("ok", false);
  return figures;
}

}  // namespace tandomar::bench
