// Runs the real session indicator under Wine for the desktop tests. It reads
// one command per line on standard input and answers in lines:
//   start             starts an indicator; "ready" or the failure sentence
//   set-paused 0|1    posts WM_INDICATOR_SET_PAUSED to the latest indicator
//   set-expiry N      posts WM_INDICATOR_SET_EXPIRY with N to it
//   close             posts WM_INDICATOR_CLOSE to it
//   quit-thread       posts WM_QUIT to the indicator's thread, as any program
//                     could
//   hide              ShowWindow(SW_HIDE) on the window from this thread
//   inject-click X Y MARK
//                     moves the pointer to the screen point and clicks the
//                     left button there through the host's input injection,
//                     each record with dwExtraInfo MARK (100 is the host's,
//                     0 any other program's); answers "injected N" with the
//                     number of records SendInput took (3 for all)
//   inject-key MARK   presses and releases Shift the same way; "injected N"
//   inject-space MARK the same with Space, which presses a focused button
//   texts             "title: ", "info: ", "status: ", "button: " and the text
//                     (CR and LF in the info text written as \r and \n)
//   layout            "window style=... exstyle=... size=WxH", then one
//                     "control class=... id=... rect=X,Y,W,H style=..." line
//                     per child in creation order, then "end"
//   origin            "origin X Y": the client area's top-left on the screen
//   window-exists     "window yes" or "window no"
//   face-colour       "colour #RRGGBB": the system's button-face colour, which
//                     the client area should show
//   start-abandoned   runs an indicator whose report nobody takes, until its
//                     thread ends; "abandoned window yes" or "... no" tells
//                     whether the window it reported still exists
//   exit
// Each event the indicator sends is printed as "event Pause" (Resume, Stop,
// LocalInput) as it arrives, and always before the answer to a later
// command.
//
// With the argument "hold-hotkey" it instead holds Ctrl+Alt+Shift+F12 from a
// plain window of its own, prints "holding" (or "hold failed") and keeps it
// until its input ends.

#include "os/win32/windows_headers.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "indicator_texts.h"
#include "native_host/channel.h"
#include "native_host/host_errors.h"
#include "native_host/session/session_indicator.h"
#include "os/indicator_window.h"
#include "os/input_injection.h"
#include "os/process_services.h"
#include "os/win32/wide_text_win.h"
#include "probe_output.h"

namespace {

using namespace tandomar;
using native_host::IndicatorEvent;

std::string hex(unsigned long value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08lX", value);
  return text;
}

void print_layout(HWND window) {
  RECT bounds{};
  GetWindowRect(window, &bounds);
  print_line("window style=" + hex(GetWindowLongW(window, GWL_STYLE)) +
             " exstyle=" + hex(GetWindowLongW(window, GWL_EXSTYLE)) +
             " size=" + std::to_string(bounds.right - bounds.left) + "x" +
             std::to_string(bounds.bottom - bounds.top));
  for (HWND child : indicator_children(window)) {
    wchar_t class_name[64] = {};
    GetClassNameW(child, class_name, 64);
    RECT rect{};
    GetWindowRect(child, &rect);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&rect), 2);
    print_line("control class=" + os::wtf8_from_wide(class_name) +
               " id=" + std::to_string(GetDlgCtrlID(child)) + " rect=" + std::to_string(rect.left) +
               "," + std::to_string(rect.top) + "," + std::to_string(rect.right - rect.left) + "," +
               std::to_string(rect.bottom - rect.top) +
               " style=" + hex(GetWindowLongW(child, GWL_STYLE)) +
               " exstyle=" + hex(GetWindowLongW(child, GWL_EXSTYLE)));
  }
  print_line("end");
}

const char* event_name(IndicatorEvent event) {
  switch (event) {
    case IndicatorEvent::Resume:
      return "Resume";
    case IndicatorEvent::Pause:
      return "Pause";
    case IndicatorEvent::LocalInput:
      return "LocalInput";
    case IndicatorEvent::Stop:
      break;
  }
  return "Stop";
}

// The indicator as its starter sees it after giving up: the report fails.
std::string run_abandoned_indicator(os::IndicatorWindows& windows,
                                    native_host::Sender<IndicatorEvent> events) {
  std::optional<os::WindowHandle> reported;
  std::thread([&] {
    windows.run_indicator([](std::uint64_t) { return std::string("abandoned"); }, 0,
                          [&events](IndicatorEvent) mutable { events.send(IndicatorEvent::Stop); },
                          [&reported](std::optional<os::WindowHandle> window) {
                            reported = window;
                            return false;
                          });
  }).join();
  if (!reported) return "abandoned without a window";
  const HWND window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(*reported));
  return IsWindow(window) != FALSE ? "abandoned window yes" : "abandoned window no";
}

// What the input adapter sends for a left click at a screen point: an
// absolute move over the whole primary screen, then the button down and up.
std::string inject_click(int x, int y, std::uintptr_t mark) {
  os::InputInjection& injection = os::system_input_injection();
  const auto normalised = [](int value, int size) {
    return static_cast<std::int32_t>((value * 65535 + (size - 1) / 2) / (size - 1));
  };
  os::MouseRecord record;
  record.extra_info = mark;
  record.dx = normalised(x, GetSystemMetrics(SM_CXSCREEN));
  record.dy = normalised(y, GetSystemMetrics(SM_CYSCREEN));
  record.flags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  std::uint32_t sent = injection.send_mouse(record);
  record.flags = MOUSEEVENTF_LEFTDOWN;
  sent += injection.send_mouse(record);
  record.flags = MOUSEEVENTF_LEFTUP;
  sent += injection.send_mouse(record);
  return "injected " + std::to_string(sent);
}

std::string inject_key(std::uintptr_t mark, std::uint16_t virtual_key) {
  os::InputInjection& injection = os::system_input_injection();
  os::KeyboardRecord record;
  record.extra_info = mark;
  record.virtual_key = virtual_key;
  std::uint32_t sent = injection.send_keyboard(record);
  record.flags = KEYEVENTF_KEYUP;
  sent += injection.send_keyboard(record);
  return "injected " + std::to_string(sent);
}

int hold_hotkey() {
  const HWND window = CreateWindowExW(0, L"STATIC", L"hotkey holder", WS_OVERLAPPED, 0, 0, 10, 10,
                                      nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  const bool held =
      window != nullptr && RegisterHotKey(window, 1, MOD_ALT | MOD_CONTROL | MOD_SHIFT, VK_F12);
  print_line(held ? "holding" : "hold failed");
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return held ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "hold-hotkey") return hold_hotkey();

  os::ProcessServices services = os::system_process_services();
  os::IndicatorWindows& windows = os::system_indicator_windows();
  auto [event_sender, events] = native_host::make_channel<IndicatorEvent>();
  auto [line_sender, lines] = native_host::make_channel<std::string>();
  std::thread([sender = std::move(line_sender)]() mutable {
    std::string line;
    while (std::getline(std::cin, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      sender.send(line);
    }
  }).detach();

  std::optional<os::WindowHandle> indicator;
  const auto hwnd = [&] {
    return indicator ? reinterpret_cast<HWND>(static_cast<std::uintptr_t>(*indicator)) : nullptr;
  };
  for (;;) {
    auto [status, line] = lines.receive_for(std::chrono::milliseconds(20));
    // A window gone means every event it sent is queued by now.
    const bool window_exists = IsWindow(hwnd()) != FALSE;
    while (std::optional<IndicatorEvent> event = events.try_receive()) {
      print_line(std::string("event ") + event_name(*event));
    }
    if (status == native_host::ReceiveStatus::Disconnected || (line && *line == "exit")) break;
    if (!line) continue;
    if (*line == "start") {
      const Result<os::WindowHandle, native_host::CommandError> started =
          native_host::start_visible_indicator(services.threads, windows, "Alex from Support",
                                               "VIEW_SCREEN, SEND_POINTER, SEND_KEYBOARD",
                                               1767225600, event_sender);
      if (started) indicator = *started;
      print_line(started ? "ready" : std::string(native_host::command_error_text(started.error())));
    } else if (line->starts_with("set-paused ") && indicator) {
      windows.post_set_paused(*indicator, line->substr(11) != "0");
    } else if (line->starts_with("set-expiry ") && indicator) {
      windows.post_set_expiry(*indicator, std::stoull(line->substr(11)));
    } else if (*line == "close" && indicator) {
      windows.post_close(*indicator);
    } else if (*line == "quit-thread") {
      PostThreadMessageW(GetWindowThreadProcessId(hwnd(), nullptr), WM_QUIT, 0, 0);
    } else if (*line == "hide") {
      ShowWindow(hwnd(), SW_HIDE);
    } else if (line->starts_with("inject-click ")) {
      std::istringstream words(line->substr(13));
      int x = 0;
      int y = 0;
      std::uintptr_t mark = 0;
      words >> x >> y >> mark;
      print_line(inject_click(x, y, mark));
    } else if (line->starts_with("inject-key ")) {
      print_line(inject_key(std::stoull(line->substr(11)), VK_SHIFT));
    } else if (line->starts_with("inject-space ")) {
      print_line(inject_key(std::stoull(line->substr(13)), VK_SPACE));
    } else if (*line == "texts") {
      print_indicator_texts(hwnd());
    } else if (*line == "layout") {
      print_layout(hwnd());
    } else if (*line == "origin") {
      POINT origin{};
      ClientToScreen(hwnd(), &origin);
      print_line("origin " + std::to_string(origin.x) + " " + std::to_string(origin.y));
    } else if (*line == "face-colour") {
      const COLORREF colour = GetSysColor(COLOR_BTNFACE);
      char text[16];
      std::snprintf(text, sizeof text, "#%02X%02X%02X", GetRValue(colour), GetGValue(colour),
                    GetBValue(colour));
      print_line(std::string("colour ") + text);
    } else if (*line == "start-abandoned") {
      print_line(run_abandoned_indicator(windows, event_sender));
    } else if (*line == "window-exists") {
      print_line(window_exists ? "window yes" : "window no");
    } else {
      print_line("unknown command: " + *line);
    }
  }
  return 0;
}
