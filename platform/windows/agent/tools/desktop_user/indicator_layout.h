#ifndef TANDOMAR_TOOLS_DESKTOP_USER_INDICATOR_LAYOUT_H_
#define TANDOMAR_TOOLS_DESKTOP_USER_INDICATOR_LAYOUT_H_

#include <string_view>

#include "desktop_user/desktop_user.h"

// Where the local user finds the session indicator and its buttons on the
// Wine desktop of our tests and demo.
namespace tandomar::desktop_user {

inline constexpr std::string_view INDICATOR_TITLE = "ACTIVE REMOTE SESSION";
inline constexpr std::string_view CONSENT_TITLE = "Local consent required";

struct ScreenPoint {
  int x = 0;
  int y = 0;
};

// The middle of the "Pause input"/"Resume input" button and of "Stop
// session", for the indicator's X window. Wine, without a window manager,
// draws a 3-pixel frame and a 19-pixel caption inside that window, so the
// client area starts 3 pixels right and 22 pixels down from its corner.
inline ScreenPoint pause_button(const WindowGeometry& indicator) {
  return {indicator.x + 3 + 300 + 140 / 2, indicator.y + 22 + 116 + 36 / 2};
}
inline ScreenPoint stop_button(const WindowGeometry& indicator) {
  return {indicator.x + 3 + 455 + 140 / 2, indicator.y + 22 + 116 + 36 / 2};
}

}  // namespace tandomar::desktop_user

#endif  // TANDOMAR_TOOLS_DESKTOP_USER_INDICATOR_LAYOUT_H_
