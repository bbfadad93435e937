#ifndef TANDOMAR_TESTS_WINE_DESKTOP_WINE_PROGRAM_H_
#define TANDOMAR_TESTS_WINE_DESKTOP_WINE_PROGRAM_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser_peer/host_process.h"

// Runs our Windows test programs under the Wine harness and reaches the
// X display that Wine draws on.
namespace tandomar::wine_desktop {

// Where the programs and the harness are, from the command line:
//   --programs=FOLDER --wine-harness=SCRIPT --wine-state=FOLDER
struct WineDesktop {
  std::string programs_dir;
  std::string harness;
  std::string state_dir;
};

WineDesktop& wine_desktop();

// Starts FOLDER/<name>.exe under Wine with `arguments`, with pipes on its
// standard streams; nullptr if it could not be started.
std::unique_ptr<browser_peer::HostProcess> start_wine_program(std::string_view name,
                                                              const std::vector<std::string>& arguments);

// The X display Wine draws on, such as ":7".
std::string x_display();

// Runs `command` (a program and its arguments, no shell) with DISPLAY set
// to the Wine display and returns its standard output, or nullopt when it
// could not run or exited with a non-zero status.
std::optional<std::string> run_on_display(const std::vector<std::string>& command);

}  // namespace tandomar::wine_desktop

#endif  // TANDOMAR_TESTS_WINE_DESKTOP_WINE_PROGRAM_H_
