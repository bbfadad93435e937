// The real display enumeration under Wine, whose Xvfb screen is one monitor.
// The size limits get screens of their own in a second harness state.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wine_desktop/wine_program.h"

namespace tandomar::wine_desktop {
namespace {

using namespace std::chrono_literals;

// The probe's lines before its "end", run in the given harness state.
std::vector<std::string> probe_displays(const std::string& state_dir = wine_desktop().state_dir) {
  const WineDesktop& desktop = wine_desktop();
  auto probe = browser_peer::HostProcess::start(browser_peer::wine_host(
      desktop.harness, state_dir, desktop.programs_dir + "/display_probe.exe", std::nullopt, {}));
  if (!probe) {
    ADD_FAILURE() << "display_probe did not start";
    return {};
  }
  std::vector<std::string> lines;
  while (auto line = probe->receive_line(60s)) {
    if (*line == "end") break;
    lines.push_back(*line);
  }
  EXPECT_EQ(probe->wait_for_exit(60s), 0) << probe->error_output();
  return lines;
}

// "display<TAB>name=value<TAB>..." as a map; the kind of line under "".
std::map<std::string, std::string> fields_of(std::string_view line) {
  std::map<std::string, std::string> fields;
  std::size_t start = 0;
  while (start <= line.size()) {
    const std::size_t tab = std::min(line.find('\t', start), line.size());
    const std::string_view field = line.substr(start, tab - start);
    const std::size_t equals = field.find('=');
    if (equals == std::string_view::npos) {
      fields[""] = std::string(field);
    } else {
      fields[std::string(field.substr(0, equals))] = std::string(field.substr(equals + 1));
    }
    start = tab + 1;
  }
  return fields;
}

TEST(DisplayEnumerationUnderWineTest, SeesTheXvfbScreenAsOnePrimaryMonitor) {
  const std::vector<std::string> lines = probe_displays();
  ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
  std::map<std::string, std::string> fields = fields_of(lines[0]);
  const std::map<std::string, std::string> expected = {
      {"", "display"},
      {"name", "\\\\.\\DISPLAY1"},
      {"device_name", "\\\\.\\DISPLAY1"},
      {"friendly_name", "Display1"},
      {"left", "0"},
      {"top", "0"},
      {"width", "1920"},
      {"height", "1080"},
      {"rotation", "0"},
      {"scale", "1"},
      {"refresh_rate", "0"},  // Xvfb has none
      {"primary", "1"},
  };
  EXPECT_EQ(fields, expected);
}

// Runs the harness on a state of its own, with an Xvfb screen of the given
// size, and stops it all again when it goes.
class ScreenOfItsOwn {
 public:
  explicit ScreenOfItsOwn(const std::string& screen) { ok_ = run("setup", screen); }
  ~ScreenOfItsOwn() { run("teardown", std::nullopt); }
  ScreenOfItsOwn(const ScreenOfItsOwn&) = delete;
  ScreenOfItsOwn& operator=(const ScreenOfItsOwn&) = delete;

  bool ok() const { return ok_; }
  static std::string state_dir() { return wine_desktop().state_dir + "-own-screen"; }

 private:
  static bool run(const std::string& command, const std::optional<std::string>& screen) {
    auto harness = browser_peer::HostProcess::start(
        {{wine_desktop().harness, command, state_dir()}, {{"WINE_HARNESS_SCREEN", screen}}});
    if (!harness) return false;
    harness->close_input();
    return harness->wait_for_exit(600s) == 0;
  }

  bool ok_ = false;
};

TEST(DisplayEnumerationUnderWineTest, HoldsTheMonitorToTheSizeLimits) {
  {
    ScreenOfItsOwn screen("7680x4320x24");
    ASSERT_TRUE(screen.ok());
    const std::vector<std::string> lines = probe_displays(ScreenOfItsOwn::state_dir());
    ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
    const std::map<std::string, std::string> fields = fields_of(lines[0]);
    EXPECT_EQ(fields.at("width"), "7680");
    EXPECT_EQ(fields.at("height"), "4320");
    EXPECT_EQ(fields.at("primary"), "1");
  }
  {
    ScreenOfItsOwn screen("8192x4320x24");
    ASSERT_TRUE(screen.ok());
    EXPECT_EQ(probe_displays(ScreenOfItsOwn::state_dir()),
              std::vector<std::string>{"error\tSizeLimit"});
  }
}

}  // namespace
}  // namespace tandomar::wine_desktop
