#ifndef TANDOMAR_TOOLS_DESKTOP_USER_DESKTOP_USER_H_
#define TANDOMAR_TOOLS_DESKTOP_USER_DESKTOP_USER_H_

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The person at the keyboard of an X display (the Xvfb that Wine draws
// on), played through xdotool, with ImageMagick's import for pictures of
// what they see. X windows are named by their id, as xdotool prints it.
namespace tandomar::desktop_user {

// The X display that the Xvfb of a Wine harness state folder serves, such
// as ":7" (the harness writes its number into STATE/display).
std::string wine_x_display(const std::string& wine_state);

struct WindowGeometry {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

class DesktopUser {
 public:
  explicit DesktopUser(std::string x_display) : display_(std::move(x_display)) {}

  // The first viewable window whose title matches `title` (a regular
  // expression, as xdotool takes it), once it is there; nullopt when none
  // appeared within `limit`.
  std::optional<std::string> wait_for_window(std::string_view title,
                                             std::chrono::milliseconds limit);
  // Waits until no viewable window matches `title`; false when one is still
  // there after `limit`.
  bool wait_until_gone(std::string_view title, std::chrono::milliseconds limit);

  std::optional<WindowGeometry> geometry(const std::string& window);

  // Gives the window the keyboard focus and waits until it has it.
  bool focus(const std::string& window);
  // Waits until the window has the keyboard focus, however it got it.
  bool wait_for_focus(const std::string& window, std::chrono::milliseconds limit);
  // Puts the window above every other one in X's stacking order.
  bool raise(const std::string& window);
  // Presses keys as xdotool names them ("y", "Return", "ctrl+alt+shift+F12").
  bool press(std::string_view keys);
  // Moves the pointer to a point of the screen and clicks the left button.
  bool click(int x, int y);
  // Moves the pointer to a point of the screen, and no more.
  bool move_pointer(int x, int y);
  // Answers the local consent box `dialog`, found on the screen, with
  // `keys`: waits until its Yes can be chosen (CONSENT_YES_DELAY after the
  // box appeared), then focuses the box and presses the keys.
  bool answer_consent(const std::string& dialog, std::string_view keys);

  // Writes a PNG of the window as it is on the screen now.
  bool screenshot(const std::string& window, const std::string& png_path);

  // Runs a program (no shell) with DISPLAY set to this display; its
  // standard output when it exited with status 0.
  std::optional<std::string> run(const std::vector<std::string>& command);

 private:
  // The first viewable window whose title matches, if one is there now.
  std::optional<std::string> first_viewable(std::string_view title);

  std::string display_;
};

}  // namespace tandomar::desktop_user

#endif  // TANDOMAR_TOOLS_DESKTOP_USER_DESKTOP_USER_H_
