#ifndef TANDOMAR_BENCH_BROWSER_MEASUREMENTS_H_
#define TANDOMAR_BENCH_BROWSER_MEASUREMENTS_H_

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/bench_report.h"
#include "browser/driver/headless_chromium.h"
#include "browser/driver/recording_host_wrapper.h"
#include "browser_peer/host_process.h"
#include "support/temporary_folder.h"

// What the extension feels: headless Chromium with the test extension,
// hosts registered under names of their own in a throwaway profile, and
// the extension's own timings of round trips to them.
namespace tandomar::bench {

class BrowserBench {
 public:
  BrowserBench(std::string chromium, std::filesystem::path extension);

  // The test extension's id, from its manifest; empty if it has no key.
  const std::string& extension_id() const { return extension_id_; }
  // A LOCALAPPDATA folder whose host configuration allows the extension.
  const std::filesystem::path& local_app_data() const { return local_app_data_; }

  // Registers `host` under `name`, through a recording wrapper, before
  // the browser starts.
  void register_host(const std::string& name, const browser_peer::LaunchCommand& host,
                     const std::vector<std::string>& trailing = {});
  // Starts the browser and reaches the extension's service worker.
  bool start();

  nlohmann::json run(const std::string& scenario, const nlohmann::json& args);
  // A scenario started without waiting for it, and its result later: for a
  // step the local user must answer first.
  std::optional<int> start_run(const std::string& scenario, const nlohmann::json& args);
  nlohmann::json result_of(int run);
  // How each registered host ended, and the browser's log tail.
  std::string describe() const;

 private:
  std::string chromium_;
  std::filesystem::path extension_;
  testing::TemporaryFolder folder_{"tandomar-browser-bench"};
  std::string extension_id_;
  std::filesystem::path local_app_data_;
  std::vector<std::pair<std::string, browser_tests::RecordingHostWrapper>> hosts_;
  std::unique_ptr<browser_tests::HeadlessChromium> browser_;
};

// `repeats` runs of `rounds` status round trips to `host_name` after its
// handshake, each followed by as many round trips of the same message to
// `echo_name`, on one port each.
BrowserRoundTrips measure_status_round_trips(BrowserBench& bench, const std::string& host_name,
                                             const std::string& echo_name, int rounds, int repeats);

// A session started on `host_name`, with `answer_consent` playing the local
// user who says Yes (nothing to do for a host whose doubles say it), then
// pointer moves at `per_second` for `seconds`, then the session stopped.
PointerStreamFigures measure_pointer_stream(BrowserBench& bench, const std::string& host_name,
                                            double per_second, double seconds,
                                            const std::function<bool()>& answer_consent = {});

}  // namespace tandomar::bench

#endif  // TANDOMAR_BENCH_BROWSER_MEASUREMENTS_H_
