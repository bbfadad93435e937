#ifndef TANDOMAR_TESTS_WINE_PROGRAMS_WINDOW_TEXT_H_
#define TANDOMAR_TESTS_WINE_PROGRAMS_WINDOW_TEXT_H_

#include "os/win32/windows_headers.h"

#include <string>

#include "os/win32/wide_text_win.h"

// What a window shows, read back the way the local user sees it, so that
// the Linux side can compare it with what the code meant to show.

// The window's text in UTF-8, whatever its length.
inline std::string window_text(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return tandomar::os::wtf8_from_wide(text);
}

// A text on one line of the probe's output: CR and LF written as \r and \n.
inline std::string escape_line_breaks(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

#endif  // TANDOMAR_TESTS_WINE_PROGRAMS_WINDOW_TEXT_H_
