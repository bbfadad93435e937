#include "desktop_user/desktop_user.h"

#include <fstream>
#include <sstream>
#include <thread>

#include "browser_peer/host_process.h"
#include "native_host/session/local_consent.h"

namespace tandomar::desktop_user {
namespace {

using namespace std::chrono_literals;

constexpr auto COMMAND_LIMIT = 60s;
constexpr auto POLL_INTERVAL = 100ms;
// Wine releases Yes from the box's own message loop, which may run late on
// a busy machine. X shows nothing that tells when it did.
constexpr auto YES_RELEASE_MARGIN = 1000ms;

// Calls `probe` until it gives a value or `limit` has passed.
template <typename Probe>
auto poll_until(std::chrono::milliseconds limit, Probe probe) -> decltype(probe()) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    auto found = probe();
    if (found || std::chrono::steady_clock::now() >= deadline) return found;
    std::this_thread::sleep_for(POLL_INTERVAL);
  }
}

}  // namespace

std::string wine_x_display(const std::string& wine_state) {
  std::ifstream file(wine_state + "/display");
  std::string number;
  std::getline(file, number);
  return ":" + number;
}

std::optional<std::string> DesktopUser::run(const std::vector<std::string>& command) {
  auto process = browser_peer::HostProcess::start({command, {{"DISPLAY", display_}}});
  if (!process) return std::nullopt;
  process->close_input();
  if (process->wait_for_exit(COMMAND_LIMIT) != 0) return std::nullopt;
  return process->unread_output();
}

std::optional<std::string> DesktopUser::first_viewable(std::string_view title) {
  // xdotool exits with 1 when nothing matches.
  const std::optional<std::string> found =
      run({"xdotool", "search", "--onlyvisible", "--name", std::string(title)});
  if (!found) return std::nullopt;
  std::istringstream lines(*found);
  std::string first;
  if (!std::getline(lines, first) || first.empty()) return std::nullopt;
  return first;
}

std::optional<std::string> DesktopUser::wait_for_window(std::string_view title,
                                                        std::chrono::milliseconds limit) {
  return poll_until(limit, [&] { return first_viewable(title); });
}

bool DesktopUser::wait_until_gone(std::string_view title, std::chrono::milliseconds limit) {
  return poll_until(limit, [&] { return !first_viewable(title); });
}

std::optional<WindowGeometry> DesktopUser::geometry(const std::string& window) {
  const std::optional<std::string> shell = run({"xdotool", "getwindowgeometry", "--shell", window});
  if (!shell) return std::nullopt;
  WindowGeometry geometry;
  std::istringstream lines(*shell);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string name = line.substr(0, equals);
    const int value = std::stoi(line.substr(equals + 1));
    if (name == "X") geometry.x = value;
    if (name == "Y") geometry.y = value;
    if (name == "WIDTH") geometry.width = value;
    if (name == "HEIGHT") geometry.height = value;
  }
  return geometry;
}

bool DesktopUser::focus(const std::string& window) {
  return run({"xdotool", "windowfocus", "--sync", window}).has_value();
}

bool DesktopUser::wait_for_focus(const std::string& window, std::chrono::milliseconds limit) {
  return poll_until(limit, [&] {
    const std::optional<std::string> focused = run({"xdotool", "getwindowfocus"});
    return focused && focused->substr(0, focused->find('\n')) == window;
  });
}

bool DesktopUser::raise(const std::string& window) {
  return run({"xdotool", "windowraise", window}).has_value();
}

bool DesktopUser::press(std::string_view keys) {
  return run({"xdotool", "key", std::string(keys)}).has_value();
}

// No --sync: it waits until the pointer has moved, which takes a long time
// when it is already there. The X server keeps the order of the move and
// the click anyway.
bool DesktopUser::click(int x, int y) {
  return run({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"})
      .has_value();
}

bool DesktopUser::move_pointer(int x, int y) {
  return run({"xdotool", "mousemove", std::to_string(x), std::to_string(y)}).has_value();
}

bool DesktopUser::answer_consent(const std::string& dialog, std::string_view keys) {
  // The box was on the screen before the caller found it: from now on the
  // delay is certainly over after this long.
  std::this_thread::sleep_for(native_host::CONSENT_YES_DELAY + YES_RELEASE_MARGIN);
  return focus(dialog) && press(keys);
}

bool DesktopUser::screenshot(const std::string& window, const std::string& png_path) {
  const std::optional<WindowGeometry> area = geometry(window);
  if (!area) return false;
  const std::string crop = std::to_string(area->width) + "x" + std::to_string(area->height) + "+" +
                           std::to_string(area->x) + "+" + std::to_string(area->y);
  return run({"import", "-window", "root", "-crop", crop, "+repage", png_path}).has_value();
}

}  // namespace tandomar::desktop_user
