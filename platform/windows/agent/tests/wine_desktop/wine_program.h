#ifndef TANDOMAR_TESTS_WINE_DESKTOP_WINE_PROGRAM_H_
#define TANDOMAR_TESTS_WINE_DESKTOP_WINE_PROGRAM_H_

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "browser_peer/host_process.h"

// Runs our Windows test programs under the Wine harness and reaches the
// X display that Wine draws on.
namespace tandomar::wine_desktop {

// Where the programs and the harness are, from the command line:
//   --programs=FOLDER --wine-harness=SCRIPT --wine-state=FOLDER --host=EXE
struct WineDesktop {
  std::string programs_dir;
  std::string harness;
  std::string state_dir;
  std::string host_exe;  // the Windows build of the host itself
};

WineDesktop& wine_desktop();

// Takes one of the options above into wine_desktop(); false for any other
// argument.
bool take_wine_desktop_option(std::string_view argument);

// Starts FOLDER/<name>.exe under Wine with `arguments`, with pipes on its
// standard streams; nullptr if it could not be started.
std::unique_ptr<browser_peer::HostProcess> start_wine_program(
    std::string_view name, const std::vector<std::string>& arguments);

// The X display Wine draws on, such as ":7".
std::string x_display();

// Runs `command` (a program and its arguments, no shell) with DISPLAY set
// to the Wine display and returns its standard output, or nullopt when it
// could not run or exited with a non-zero status.
std::optional<std::string> run_on_display(const std::vector<std::string>& command);

// How long a test waits for the desktop to show what it expects. A safety
// limit only: Wine is slow, above all on its first window.
inline constexpr std::chrono::seconds DESKTOP_LIMIT{30};

// Calls `read` until `done` holds for what it returns or DESKTOP_LIMIT
// passes; returns the last reading.
template <typename Read, typename Done>
auto poll(Read read, Done done) {
  const auto deadline = std::chrono::steady_clock::now() + DESKTOP_LIMIT;
  auto value = read();
  while (!done(value) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    value = read();
  }
  return value;
}

// The X windows whose name contains `name`, polled until there are `count`
// of them or the limit passes; with `viewable_only`, only those mapped on
// the screen.
std::vector<std::string> x_windows_named(std::string_view name, std::size_t count,
                                         bool viewable_only);

// Gives the X window the keyboard focus, then presses `keys` (xdotool's
// names, such as "alt+F4") there as the local user would: keys reach a
// window only with X focus.
void press_keys(const std::string& x_window, const std::string& keys);

}  // namespace tandomar::wine_desktop

#endif  // TANDOMAR_TESTS_WINE_DESKTOP_WINE_PROGRAM_H_
