// Another program on the local user's desktop, for the session tests: it
// finds the host's indicator window by its title and reads or disturbs it
// the way any program at the user's level could.
//
//   window_tool texts        the indicator's texts, as indicator_probe
//                            prints them ("title: ", "info: ", "status: ",
//                            "button: ")
//   window_tool post-close   posts WM_INDICATOR_CLOSE to it
//   window_tool hide         hides it (ShowWindow SW_HIDE)
//   window_tool quit-thread  posts WM_QUIT to the thread that owns it
//
// Each prints "done" after acting, or "no indicator" (exit 1) when no
// window has the title, or "failed" (exit 1) when Windows refused. Any
// other command line prints the usage and exits with 2.

#include "os/win32/windows_headers.h"

#include <string_view>

#include "indicator_texts.h"
#include "os/indicator_window.h"
#include "probe_output.h"

namespace {

// Spelt out here in UTF-16, apart from the product's: the window is found
// only if its title reached the desktop intact.
constexpr wchar_t INDICATOR_TITLE[] = L"Tandomar Dedarud \u2014 ACTIVE REMOTE SESSION";

bool act(std::string_view command, HWND window) {
  if (command == "texts") {
    print_indicator_texts(window);
    return true;
  }
  if (command == "post-close") {
    return PostMessageW(window, tandomar::os::WM_INDICATOR_CLOSE, 0, 0) != FALSE;
  }
  if (command == "hide") {
    // Returns whether it was visible before, which says nothing of success.
    ShowWindow(window, SW_HIDE);
    return IsWindowVisible(window) == FALSE;
  }
  const DWORD thread = GetWindowThreadProcessId(window, nullptr);
  return thread != 0 && PostThreadMessageW(thread, WM_QUIT, 0, 0) != FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view command = argc == 2 ? argv[1] : "";
  if (command != "texts" && command != "post-close" && command != "hide" &&
      command != "quit-thread") {
    print_line("usage: window_tool texts|post-close|hide|quit-thread");
    return 2;
  }
  const HWND window = FindWindowW(nullptr, INDICATOR_TITLE);
  if (window == nullptr) {
    print_line("no indicator");
    return 1;
  }
  if (!act(command, window)) {
    print_line("failed");
    return 1;
  }
  print_line("done");
  return 0;
}
