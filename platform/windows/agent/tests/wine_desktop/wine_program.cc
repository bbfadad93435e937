#include "wine_desktop/wine_program.h"

#include <chrono>
#include <fstream>

namespace tandomar::wine_desktop {

using namespace std::chrono_literals;

WineDesktop& wine_desktop() {
  static WineDesktop desktop;
  return desktop;
}

std::unique_ptr<browser_peer::HostProcess> start_wine_program(std::string_view name,
                                                              const std::vector<std::string>& arguments) {
  const WineDesktop& desktop = wine_desktop();
  const std::string exe = desktop.programs_dir + "/" + std::string(name) + ".exe";
  return browser_peer::HostProcess::start(
      browser_peer::wine_host(desktop.harness, desktop.state_dir, exe, std::nullopt, arguments));
}

std::string x_display() {
  // The harness writes the number of the Xvfb display it started here.
  std::ifstream file(wine_desktop().state_dir + "/display");
  std::string number;
  std::getline(file, number);
  return ":" + number;
}

std::optional<std::string> run_on_display(const std::vector<std::string>& command) {
  auto process = browser_peer::HostProcess::start({command, {{"DISPLAY", x_display()}}});
  if (!process) return std::nullopt;
  process->close_input();
  const std::optional<int> status = process->wait_for_exit(60s);
  if (status != 0) return std::nullopt;
  return process->unread_output();
}

}  // namespace tandomar::wine_desktop
