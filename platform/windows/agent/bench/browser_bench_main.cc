// What the extension feels, measured in the browser:
//   tandomar-browser-bench --bin-dir=DIR --chromium=PROGRAM --extension=FOLDER
//       [--rounds=1000] [--repeats=5] [--stream-rate=200] [--stream-seconds=2]
//       [--windows-exe=EXE --windows-echo=EXE --wine-harness=SCRIPT --wine-state=FOLDER]
// DIR holds tandomar-native-host, tandomar-native-host-desktop-doubles and
// tandomar-echo-host. Status round trips go to the Linux host and to the
// echo host in alternating runs; with the Windows options, the same for the
// .exe and the Windows echo host under Wine (the Wine state must be set up);
// then a stream of pointer moves in a session on the host with desktop
// doubles, and on the .exe under Wine with the consent box answered through
// xdotool. Prints a table; exits with status 1 when a run failed.

#include <sodium.h>

#include <chrono>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

#include "bench/bench_report.h"
#include "bench/browser_measurements.h"
#include "desktop_user/desktop_user.h"
#include "desktop_user/indicator_layout.h"
#include "support/command_line_option.h"

namespace tandomar::bench {
namespace {

constexpr char LINUX_HOST[] = "com.tandomar.native_host";
constexpr char LINUX_ECHO[] = "com.tandomar.echo_host";
constexpr char WINE_HOST[] = "com.tandomar.wine_native_host";
constexpr char WINE_ECHO[] = "com.tandomar.wine_echo_host";
constexpr char DESKTOP_DOUBLES_HOST[] = "com.tandomar.desktop_doubles_host";
// A safety limit only: Wine is slow, above all on its first window.
constexpr auto WINDOW_LIMIT = std::chrono::seconds(60);

struct Options {
  std::string bin_dir;
  std::string chromium;
  std::string extension;
  int rounds = 1000;
  int repeats = 5;
  double stream_rate = 200;
  double stream_seconds = 2;
  std::string windows_exe;
  std::string windows_echo;
  std::string wine_harness;
  std::string wine_state;
};

// The browser starts the hosts from a folder of its own.
std::string absolute(const std::string& path) {
  return path.empty() ? path : std::filesystem::absolute(path).string();
}

std::optional<Options> parse_options(int argc, char** argv) {
  Options options;
  std::string rounds = std::to_string(options.rounds);
  std::string repeats = std::to_string(options.repeats);
  std::string stream_rate = std::to_string(options.stream_rate);
  std::string stream_seconds = std::to_string(options.stream_seconds);
  for (int i = 1; i < argc; ++i) {
    if (!testing::take_option(argv[i], {{"--bin-dir=", &options.bin_dir},
                                        {"--chromium=", &options.chromium},
                                        {"--extension=", &options.extension},
                                        {"--rounds=", &rounds},
                                        {"--repeats=", &repeats},
                                        {"--stream-rate=", &stream_rate},
                                        {"--stream-seconds=", &stream_seconds},
                                        {"--windows-exe=", &options.windows_exe},
                                        {"--windows-echo=", &options.windows_echo},
                                        {"--wine-harness=", &options.wine_harness},
                                        {"--wine-state=", &options.wine_state}})) {
      return std::nullopt;
    }
  }
  for (std::string* path : {&options.bin_dir, &options.extension, &options.windows_exe,
                            &options.windows_echo, &options.wine_harness, &options.wine_state}) {
    *path = absolute(*path);
  }
  options.rounds = std::stoi(rounds);
  options.repeats = std::stoi(repeats);
  options.stream_rate = std::stod(stream_rate);
  options.stream_seconds = std::stod(stream_seconds);
  if (options.bin_dir.empty() || options.chromium.empty() || options.extension.empty() ||
      options.rounds < 1 || options.repeats < 1 || options.stream_rate <= 0 ||
      options.stream_seconds <= 0) {
    return std::nullopt;
  }
  return options;
}

// Why the Wine half cannot run, or empty when it can.
std::string wine_missing(const Options& options) {
  if (options.windows_exe.empty() || options.wine_harness.empty() || options.wine_state.empty()) {
    return "no Windows build or Wine given";
  }
  std::error_code ignored;
  for (const std::string& program : {options.windows_exe, options.windows_echo}) {
    if (!std::filesystem::is_regular_file(program, ignored)) return program + " is not built";
  }
  return {};
}

int run(const Options& options) {
  const std::filesystem::path bin(options.bin_dir);
  BrowserBench bench(options.chromium, options.extension);
  if (bench.extension_id().empty()) {
    std::cerr << "no key in " << options.extension << "/manifest.json\n";
    return 1;
  }
  const std::string local_app_data = bench.local_app_data().string();
  bench.register_host(LINUX_HOST, browser_peer::linux_host((bin / "tandomar-native-host").string(),
                                                           local_app_data, {}));
  bench.register_host(LINUX_ECHO,
                      browser_peer::linux_host((bin / "tandomar-echo-host").string(), {}, {}));
  bench.register_host(
      DESKTOP_DOUBLES_HOST,
      browser_peer::linux_host((bin / "tandomar-native-host-desktop-doubles").string(),
                               local_app_data, {}));
  BrowserFigures figures;
  figures.rounds = options.rounds;
  figures.repeats = options.repeats;
  figures.wine_skipped = wine_missing(options);
  if (figures.wine_skipped.empty()) {
    // Chrome on Windows adds the window it was called from; a service
    // worker has none.
    bench.register_host(WINE_HOST,
                        browser_peer::wine_host(options.wine_harness, options.wine_state,
                                                options.windows_exe, local_app_data, {}),
                        {"--parent-window=0"});
    bench.register_host(WINE_ECHO, browser_peer::wine_host(options.wine_harness, options.wine_state,
                                                           options.windows_echo, {}, {}));
  }
  if (!bench.start()) {
    std::cerr << "the browser or the extension did not come up\n" << bench.describe();
    return 1;
  }
  figures.clock_step_ms = bench.run("measuredClockStep", nullptr).value("stepMs", 0.0);

  figures.linux_host =
      measure_status_round_trips(bench, LINUX_HOST, LINUX_ECHO, options.rounds, options.repeats);
  if (figures.wine_skipped.empty()) {
    figures.wine_host =
        measure_status_round_trips(bench, WINE_HOST, WINE_ECHO, options.rounds, options.repeats);
  }
  figures.linux_stream = measure_pointer_stream(bench, DESKTOP_DOUBLES_HOST, options.stream_rate,
                                                options.stream_seconds);

  if (figures.wine_skipped.empty()) {
    desktop_user::DesktopUser user(desktop_user::wine_x_display(options.wine_state));
    figures.wine_stream =
        measure_pointer_stream(bench, WINE_HOST, options.stream_rate, options.stream_seconds, [&] {
          const std::optional<std::string> dialog =
              user.wait_for_window(desktop_user::CONSENT_TITLE, WINDOW_LIMIT);
          return dialog && user.answer_consent(*dialog, "y");
        });
  }

  print_browser_report(std::cout, figures);
  const bool all_ran =
      figures.linux_host->completed && (!figures.wine_host || figures.wine_host->completed) &&
      figures.linux_stream->completed && (!figures.wine_stream || figures.wine_stream->completed);
  if (!all_ran) std::cerr << bench.describe();
  return all_ran ? 0 : 1;
}

}  // namespace
}  // namespace tandomar::bench

int main(int argc, char** argv) {
  // A number option that is no number, or a scenario result of an
  // unexpected shape, makes the library throw; that is a failed run, said
  // as such.
  try {
    const auto options = tandomar::bench::parse_options(argc, argv);
    if (!options) {
      std::cerr << "usage: tandomar-browser-bench --bin-dir=DIR --chromium=PROGRAM "
                   "--extension=FOLDER [--rounds=N] [--repeats=N] [--stream-rate=N] "
                   "[--stream-seconds=S] [--windows-exe=EXE --windows-echo=EXE "
                   "--wine-harness=SCRIPT --wine-state=FOLDER]\n";
      return 2;
    }
    // The extension's id comes from its key; session tickets are signed here.
    if (sodium_init() < 0) return 1;
    return tandomar::bench::run(*options);
  } catch (const std::exception& error) {
    std::cerr << "the benchmark stopped: " << error.what() << "\n";
  } catch (...) {
    std::cerr << "the benchmark stopped\n";
  }
  return 1;
}
