#include "os/win32/windows_headers.h"

#include <cstdint>
#include <string>

#include "os/indicator_window.h"
#include "os/win32/wide_text_win.h"

namespace tandomar::os {
namespace {

constexpr wchar_t CLASS_NAME[] = L"TandomarConnectVisibleIndicator";
constexpr wchar_t WINDOW_TITLE[] = L"Tandomar Dedarud \u2014 ACTIVE REMOTE SESSION";

// Top-most with a taskbar button; a caption with a close box, nothing to
// resize, minimise or maximise. Shown from creation on.
constexpr DWORD WINDOW_EX_STYLE = WS_EX_APPWINDOW | WS_EX_TOPMOST;
constexpr DWORD WINDOW_STYLE = WS_VISIBLE | WS_CAPTION | WS_SYSMENU;
static_assert(WINDOW_EX_STYLE == 0x00040008 && WINDOW_STYLE == 0x10C80000);
constexpr int WINDOW_WIDTH = 640;
constexpr int WINDOW_HEIGHT = 230;

constexpr DWORD CONTROL_STYLE = WS_CHILD | WS_VISIBLE;
constexpr int ID_PAUSE_BUTTON = 1001;
constexpr int ID_STOP_BUTTON = 1002;

constexpr int EMERGENCY_HOTKEY_ID = 1;
constexpr UINT EMERGENCY_MODIFIERS = MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_NOREPEAT;
static_assert(EMERGENCY_MODIFIERS == 0x4007 && VK_F12 == 0x7B);

// Child controls in client pixels; no font, colour or DPI setting is applied.
struct ControlLayout {
  const wchar_t* class_name;
  const wchar_t* text;
  int x, y, width, height;
  int id;
};
constexpr ControlLayout STATUS_LINE{L"STATIC", L"Remote input enabled", 20, 120, 250, 28, 0};
constexpr ControlLayout PAUSE_BUTTON{L"BUTTON", L"Pause input", 300, 116, 140, 36, ID_PAUSE_BUTTON};
constexpr ControlLayout STOP_BUTTON{L"BUTTON", L"Stop session", 455, 116, 140, 36, ID_STOP_BUTTON};

// The window procedure gets no context of its own, so the indicator thread
// keeps what it needs here. Only that thread ever touches it.
struct IndicatorThreadState {
  IndicatorWindows::EventSink event_sender;
  IndicatorWindows::InfoText info_text;
  HWND info = nullptr;
  HWND pause_button = nullptr;
  HWND status_line = nullptr;
  bool paused = false;
};
thread_local IndicatorThreadState thread_state;

void send_event(IndicatorEvent event) {
  if (thread_state.event_sender) thread_state.event_sender(event);
}

// Failures are ignored: the texts are only what the user sees.
void show_paused(bool paused) {
  if (thread_state.pause_button != nullptr) {
    SetWindowTextW(thread_state.pause_button, paused ? L"Resume input" : L"Pause input");
  }
  if (thread_state.status_line != nullptr) {
    SetWindowTextW(thread_state.status_line,
                   paused ? L"Remote input PAUSED" : L"Remote input enabled");
  }
}

// The info text written again for a new expiry; a failure leaves the old.
void show_expiry(std::uint64_t expiry_seconds) {
  if (thread_state.info != nullptr && thread_state.info_text) {
    SetWindowTextW(thread_state.info,
                   wide_from_wtf8(thread_state.info_text(expiry_seconds)).c_str());
  }
}

void stop_for_local_user(HWND window) {
  send_event(IndicatorEvent::Stop);
  DestroyWindow(window);
}

// WM_NCCREATE is left to DefWindowProcW like every message not handled here:
// its default processing is what stores the window title.
LRESULT CALLBACK indicator_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      if (HIWORD(wparam) != 0) break;
      if (LOWORD(wparam) == ID_STOP_BUTTON) {
        stop_for_local_user(window);
      } else if (LOWORD(wparam) == ID_PAUSE_BUTTON) {
        // The texts change at once, before the main thread has seen the event.
        thread_state.paused = !thread_state.paused;
        show_paused(thread_state.paused);
        send_event(thread_state.paused ? IndicatorEvent::Pause : IndicatorEvent::Resume);
      }
      return 0;
    case WM_HOTKEY:
      if (wparam != EMERGENCY_HOTKEY_ID) break;
      stop_for_local_user(window);
      return 0;
    case WM_CLOSE:
      stop_for_local_user(window);
      return 0;
    case WM_DESTROY:
      UnregisterHotKey(window, EMERGENCY_HOTKEY_ID);
      PostQuitMessage(0);
      return 0;
    case WM_INDICATOR_SET_PAUSED:
      thread_state.paused = wparam != 0;
      show_paused(thread_state.paused);
      return 0;
    case WM_INDICATOR_SET_EXPIRY:
      show_expiry(wparam);
      return 0;
    case WM_INDICATOR_CLOSE:
      DestroyWindow(window);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// The class is registered by the first indicator of the process and reused
// by every later one, whose own registration fails as a duplicate.
bool register_indicator_class(HINSTANCE instance, HCURSOR cursor) {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = indicator_window_proc;
  window_class.hInstance = instance;
  window_class.hCursor = cursor;
  // The dialog grey of the controls; without a brush nothing paints the
  // client area, which then shows whatever was below (black under Wine).
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  window_class.lpszClassName = CLASS_NAME;
  return RegisterClassW(&window_class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

HWND create_control(HWND parent, HINSTANCE instance, const ControlLayout& layout) {
  return CreateWindowExW(0, layout.class_name, layout.text, CONTROL_STYLE, layout.x, layout.y,
                         layout.width, layout.height, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(layout.id)), instance,
                         nullptr);
}

// The info text must exist before anything else is tried; the other three
// are all attempted, and any failure fails the whole.
bool create_controls(HWND window, HINSTANCE instance, const std::wstring& info_text) {
  const ControlLayout info_layout{L"STATIC", info_text.c_str(), 20, 20, 590, 92, 0};
  const HWND info = create_control(window, instance, info_layout);
  if (info == nullptr) return false;
  const HWND status_line = create_control(window, instance, STATUS_LINE);
  const HWND pause_button = create_control(window, instance, PAUSE_BUTTON);
  const HWND stop_button = create_control(window, instance, STOP_BUTTON);
  if (status_line == nullptr || pause_button == nullptr || stop_button == nullptr) return false;
  thread_state.info = info;
  thread_state.status_line = status_line;
  thread_state.pause_button = pause_button;
  return true;
}

// The window with its controls and the emergency shortcut, or nullptr. No
// indicator runs without the shortcut.
HWND open_indicator_window(std::string_view info_text) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  if (instance == nullptr) return nullptr;
  const HCURSOR cursor = LoadCursorW(nullptr, IDC_ARROW);
  if (cursor == nullptr) return nullptr;
  if (!register_indicator_class(instance, cursor)) return nullptr;
  const std::wstring wide_info_text = wide_from_wtf8(info_text);
  const HWND window = CreateWindowExW(WINDOW_EX_STYLE, CLASS_NAME, WINDOW_TITLE, WINDOW_STYLE,
                                      CW_USEDEFAULT, CW_USEDEFAULT, WINDOW_WIDTH, WINDOW_HEIGHT,
                                      nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return nullptr;
  if (!create_controls(window, instance, wide_info_text) ||
      !RegisterHotKey(window, EMERGENCY_HOTKEY_ID, EMERGENCY_MODIFIERS, VK_F12)) {
    DestroyWindow(window);
    return nullptr;
  }
  return window;
}

WindowHandle handle_of(HWND window) {
  return static_cast<WindowHandle>(reinterpret_cast<std::uintptr_t>(window));
}

HWND window_of(WindowHandle handle) {
  return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(handle));
}

class Win32IndicatorWindows final : public IndicatorWindows {
 public:
  void run_indicator(InfoText info_text, std::uint64_t expiry_seconds, EventSink events,
                     ReadinessReport report) override {
    const std::string first_info_text = info_text(expiry_seconds);
    thread_state = IndicatorThreadState{std::move(events), std::move(info_text)};
    const HWND window = open_indicator_window(first_info_text);
    if (window == nullptr) {
      report(std::nullopt);
    } else if (!report(handle_of(window))) {
      // The starter gave up before this report came: nobody holds the
      // handle, so nobody could ever close this window. It closes itself,
      // and tells no one.
      thread_state.event_sender = nullptr;
      DestroyWindow(window);
    } else {
      MSG message;
      // -1 (an error) ends the loop as 0 does, rather than spinning.
      while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
    }
    // The thread ends here; so does its hold on the event sender.
    thread_state = IndicatorThreadState{};
  }

  void post_set_paused(WindowHandle window, bool paused) override {
    PostMessageW(window_of(window), WM_INDICATOR_SET_PAUSED, paused ? 1 : 0, 0);
  }

  void post_set_expiry(WindowHandle window, std::uint64_t expiry_seconds) override {
    PostMessageW(window_of(window), WM_INDICATOR_SET_EXPIRY, expiry_seconds, 0);
  }

  void post_close(WindowHandle window) override {
    PostMessageW(window_of(window), WM_INDICATOR_CLOSE, 0, 0);
  }

  bool is_shown(WindowHandle window) override {
    const HWND handle = window_of(window);
    return IsWindow(handle) && IsWindowVisible(handle);
  }
};

}  // namespace

IndicatorWindows& system_indicator_windows() {
  static Win32IndicatorWindows& windows = *new Win32IndicatorWindows();
  return windows;
}

}  // namespace tandomar::os
