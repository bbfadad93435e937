/*
 * Keeps one process-wide WineDesktop, filled from command-line options, and uses its folders to
 * start test programs under the Wine harness and to reach the X display Wine draws on. Options
 * must be taken before any start or display call reads these fields. Window searches and key
 * presses go through a DesktopUser bound to that display, and x_windows_named re-runs xdotool
 * through poll until the count matches.
 */
#include "wine_desktop/wine_program.h"

#include <sstream>

#include "desktop_user/desktop_user.h"
#include "support/command_line_option.h"

namespace tandomar::wine_desktop {

WineDesktop& wine_desktop() {
  // A function-local static, so every caller shares one instance, built on first use.
  static WineDesktop desktop;
  return desktop;
}

bool take_wine_desktop_option(std::string_view argument) {
  WineDesktop& desktop = wine_desktop();
  return testing::take_option(argument, {{"--programs=", &desktop.programs_dir},
                                         {"--wine-harness=", &desktop.harness},
                                         {"--wine-state=", &desktop.state_dir},
                                         {"--host=", &desktop.host_exe}});
}

std::unique_ptr<browser_peer::HostProcess> start_wine_program(
    std::string_view name, const std::vector<std::string>& arguments) {
  const WineDesktop& desktop = wine_desktop();
  // Example: programs_dir "/p" and name "consent_probe" give "/p/consent_probe.exe".
  const std::string exe = desktop.programs_dir + "/" + std::string(name) + ".exe";
  return browser_peer::HostProcess::start(
      browser_peer::wine_host(desktop.harness, desktop.state_dir, exe, std::nullopt, arguments));
}

std::string x_display() { return desktop_user::wine_x_display(wine_desktop().state_dir); }

std::optional<std::string> run_on_display(const std::vector<std::string>& command) {
  return desktop_user::DesktopUser(x_display()).run(command);
}

std::vector<std::string> x_windows_named(std::string_view name, std::size_t count,
                                         bool viewable_only) {
  std::vector<std::string> command{"xdotool", "search"};
  if (viewable_only) command.push_back("--onlyvisible");
  command.insert(command.end(), {"--name", std::string(name)});
  const auto search = [&command] {
    std::vector<std::string> windows;
    // A failed run reads as no windows, so polling goes on instead of stopping.
    std::istringstream lines(run_on_display(command).value_or(""));
    // Each output line holds one window id.
    for (std::string line; std::getline(lines, line);) windows.push_back(line);
    return windows;
  };
  return poll(search,
              [count](const std::vector<std::string>& windows) { return windows.size() == count; });
}

void press_keys(const std::string& x_window, const std::string& keys) {
  desktop_user::DesktopUser user(x_display());
  user.focus(x_window);
  user.press(keys);
}

}  // namespace tandomar::wine_desktop
