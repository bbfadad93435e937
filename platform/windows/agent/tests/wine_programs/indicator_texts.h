#ifndef TANDOMAR_TESTS_WINE_PROGRAMS_INDICATOR_TEXTS_H_
#define TANDOMAR_TESTS_WINE_PROGRAMS_INDICATOR_TEXTS_H_

#include "os/win32/windows_headers.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "probe_output.h"
#include "window_text.h"

// The session indicator's window as the local user reads it, for the test
// programs that look at one: the indicator probe's own and the host's.

// The children in the order the indicator creates them: the info text and
// the status line (id 0, top to bottom), then the pause/resume button (1001)
// and the stop button (1002). Z order is no guide: Wine and Windows differ.
inline std::vector<HWND> indicator_children(HWND window) {
  std::vector<HWND> children;
  for (HWND child = GetWindow(window, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    children.push_back(child);
  }
  const auto place = [](HWND child) {
    RECT rect{};
    GetWindowRect(child, &rect);
    return std::pair(GetDlgCtrlID(child), rect.top);
  };
  std::sort(children.begin(), children.end(), [&](HWND a, HWND b) { return place(a) < place(b); });
  return children;
}

// "title: ", "info: ", "status: " and "button: " lines with the texts (CR
// and LF in the info text written as \r and \n).
inline void print_indicator_texts(HWND window) {
  const std::vector<HWND> children = indicator_children(window);
  print_line("title: " + window_text(window));
  print_line("info: " + escape_line_breaks(children.size() > 0 ? window_text(children[0]) : ""));
  print_line("status: " + (children.size() > 1 ? window_text(children[1]) : ""));
  print_line("button: " + (children.size() > 2 ? window_text(children[2]) : ""));
}

#endif  // TANDOMAR_TESTS_WINE_PROGRAMS_INDICATOR_TEXTS_H_
