#include "os/win32/windows_headers.h"

#include <cstdint>
#include <initializer_list>
#include <string>

#include "os/emergency_shortcut.h"
#include "os/indicator_window.h"
#include "os/input_injection.h"
#include "os/local_input_throttle.h"
#include "os/pointer_moves.h"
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

// The window procedure and the hook procedures get no context of their
// own, so the indicator thread keeps what they need here. Only that thread
// ever touches it: Windows calls low-level hooks on the thread that set
// them.
struct IndicatorThreadState {
  IndicatorWindows::EventSink event_sender;
  IndicatorWindows::InfoText info_text;
  HWND window = nullptr;
  HWND info = nullptr;
  HWND pause_button = nullptr;
  HWND status_line = nullptr;
  HHOOK keyboard_hook = nullptr;
  HHOOK mouse_hook = nullptr;
  EmergencyShortcut shortcut;
  LocalInputThrottle local_input;
  PointerMoves pointer;
  // The local user's own hold, set and lifted only by their clicks.
  bool local_hold = false;
  // Set once the window is on its way out, so that the hide and destroy
  // messages of its own destruction do not end it a second time.
  bool closing = false;
};
thread_local IndicatorThreadState thread_state;

void send_event(IndicatorEvent event) {
  if (thread_state.event_sender) thread_state.event_sender(event);
}

// Failures are ignored: the texts are only what the user sees.
void show_text(HWND control, const wchar_t* text) {
  if (control != nullptr) SetWindowTextW(control, text);
}

void show_remote_input_paused(bool paused) {
  show_text(thread_state.status_line, paused ? L"Remote input PAUSED" : L"Remote input enabled");
}

// Every way the window goes ends here, once: with Stop for the main thread
// unless the main thread itself asked for the close.
void end_indicator(HWND window, bool tell_stop) {
  if (thread_state.closing) return;
  thread_state.closing = true;
  if (tell_stop) send_event(IndicatorEvent::Stop);
  DestroyWindow(window);
}

// The button shows the local user's hold and nothing else. Setting the hold
// pauses remote input at once, so the status line may say so now; lifting
// it may leave remote input paused for another reason, so that line waits
// for the main thread.
void toggle_local_hold() {
  thread_state.local_hold = !thread_state.local_hold;
  show_text(thread_state.pause_button, thread_state.local_hold ? L"Resume input" : L"Pause input");
  if (thread_state.local_hold) show_remote_input_paused(true);
  send_event(thread_state.local_hold ? IndicatorEvent::Pause : IndicatorEvent::Resume);
}

void show_expiry(std::uint64_t expiry_seconds) {
  if (!thread_state.info_text) return;
  show_text(thread_state.info, wide_from_wtf8(thread_state.info_text(expiry_seconds)).c_str());
}

// WM_NCCREATE is left to DefWindowProcW like every message not handled here:
// its default processing is what stores the window title.
LRESULT CALLBACK indicator_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      if (HIWORD(wparam) != 0) break;
      if (LOWORD(wparam) == ID_STOP_BUTTON) {
        end_indicator(window, true);
      } else if (LOWORD(wparam) == ID_PAUSE_BUTTON) {
        toggle_local_hold();
      }
      return 0;
    case WM_HOTKEY:
      if (wparam != EMERGENCY_HOTKEY_ID) break;
      end_indicator(window, true);
      return 0;
    case WM_CLOSE:
      end_indicator(window, true);
      return 0;
    // A session the local user can no longer see is over, whoever hid it.
    case WM_SHOWWINDOW:
      if (wparam != FALSE) break;
      end_indicator(window, true);
      return 0;
    case WM_WINDOWPOSCHANGED:
      if ((reinterpret_cast<const WINDOWPOS*>(lparam)->flags & SWP_HIDEWINDOW) == 0) break;
      end_indicator(window, true);
      return 0;
    case WM_DESTROY:
      UnregisterHotKey(window, EMERGENCY_HOTKEY_ID);
      PostQuitMessage(0);
      return 0;
    case WM_INDICATOR_SET_PAUSED:
      show_remote_input_paused(wparam != 0);
      return 0;
    case WM_INDICATOR_SET_EXPIRY:
      show_expiry(wparam);
      return 0;
    case WM_INDICATOR_CLOSE:
      end_indicator(window, false);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// The hooks below run for every key and pointer event of the desktop, and
// Windows drops a low-level hook that is slow: they only note, post and
// decide; the window procedure does the rest.

void note_local_input() {
  if (!thread_state.closing && thread_state.local_input.should_report(GetTickCount())) {
    send_event(IndicatorEvent::LocalInput);
  }
}

// True when the key event is to be dropped.
bool on_key_event(WPARAM message, const KBDLLHOOKSTRUCT& key) {
  const bool injected = (key.flags & LLKHF_INJECTED) != 0;
  const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
  // The hot key is the reservation; this is what works while the remote
  // side holds a modifier down. Both may fire: the window ends only once.
  // Wine does not show that fault (its X11 driver takes the modifier state
  // from X again with each key), so the Linux tests replay recorded hook
  // events to the recogniser instead.
  if (thread_state.shortcut.on_key(static_cast<std::uint16_t>(key.vkCode), down, injected)) {
    PostMessageW(thread_state.window, WM_HOTKEY, EMERGENCY_HOTKEY_ID, 0);
  }
  // Space presses the button that has the focus (the one last clicked) and
  // Return may too; the host's other keys go on, so that remote typing is
  // not lost while the indicator happens to be in front. Only presses are
  // dropped: a release dropped here would leave the key down in the
  // system's key state, and a release alone presses nothing.
  if (key.dwExtraInfo == INJECTED_INPUT_MARK) {
    const bool presses_a_button = key.vkCode == VK_SPACE || key.vkCode == VK_RETURN;
    return down && presses_a_button && GetForegroundWindow() == thread_state.window;
  }
  if (!injected && down) note_local_input();
  return false;
}

bool is_button_press(WPARAM message) {
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_XBUTTONDOWN:
      return true;
    default:
      return false;
  }
}

// Presses, turns and moves; letting go of a button is no sign of a user
// taking over.
bool counts_as_local_input(WPARAM message) {
  return message == WM_MOUSEMOVE || message == WM_MOUSEWHEEL || message == WM_MOUSEHWHEEL ||
         is_button_press(message);
}

// True when the mouse event is to be dropped.
bool on_mouse_event(WPARAM message, const MSLLHOOKSTRUCT& mouse) {
  // Every event, the host's own too, tells where the pointer is.
  const bool moved = thread_state.pointer.moved_to(mouse.pt.x, mouse.pt.y);
  // As with keys, a release goes on: the button under it was never pressed,
  // and whichever window holds the capture gets it.
  if (mouse.dwExtraInfo == INJECTED_INPUT_MARK) {
    return is_button_press(message) &&
           GetAncestor(WindowFromPoint(mouse.pt), GA_ROOT) == thread_state.window;
  }
  if ((mouse.flags & LLMHF_INJECTED) == 0 && counts_as_local_input(message) &&
      (message != WM_MOUSEMOVE || moved)) {
    note_local_input();
  }
  return false;
}

// The host's own input never presses the indicator's buttons; everything
// else goes on, so that on-screen keyboards and other tools keep working.
LRESULT CALLBACK keyboard_hook(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HC_ACTION &&
      on_key_event(wparam, *reinterpret_cast<const KBDLLHOOKSTRUCT*>(lparam))) {
    return 1;
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

LRESULT CALLBACK mouse_hook(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HC_ACTION &&
      on_mouse_event(wparam, *reinterpret_cast<const MSLLHOOKSTRUCT*>(lparam))) {
    return 1;
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

bool install_hooks(HINSTANCE instance) {
  // Where the pointer is now, so that the move Windows reports as this
  // window appears under a still pointer counts for nothing.
  if (POINT now{}; GetCursorPos(&now)) thread_state.pointer.moved_to(now.x, now.y);
  thread_state.keyboard_hook = SetWindowsHookExW(WH_KEYBOARD_LL, keyboard_hook, instance, 0);
  thread_state.mouse_hook = SetWindowsHookExW(WH_MOUSE_LL, mouse_hook, instance, 0);
  return thread_state.keyboard_hook != nullptr && thread_state.mouse_hook != nullptr;
}

void remove_hooks() {
  for (HHOOK* hook : {&thread_state.keyboard_hook, &thread_state.mouse_hook}) {
    if (*hook != nullptr) UnhookWindowsHookEx(*hook);
    *hook = nullptr;
  }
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
  const ControlLayout info{L"STATIC", info_text.c_str(), 20, 20, 590, 92, 0};
  const HWND info_control = create_control(window, instance, info);
  if (info_control == nullptr) return false;
  thread_state.info = info_control;
  const HWND status_line = create_control(window, instance, STATUS_LINE);
  const HWND pause_button = create_control(window, instance, PAUSE_BUTTON);
  const HWND stop_button = create_control(window, instance, STOP_BUTTON);
  if (status_line == nullptr || pause_button == nullptr || stop_button == nullptr) return false;
  thread_state.status_line = status_line;
  thread_state.pause_button = pause_button;
  return true;
}

// The window with its controls, the emergency shortcut and the input hooks,
// or nullptr. No indicator runs without the shortcut and the hooks that
// keep it working.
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
  thread_state.window = window;
  if (!create_controls(window, instance, wide_info_text) ||
      !RegisterHotKey(window, EMERGENCY_HOTKEY_ID, EMERGENCY_MODIFIERS, VK_F12) ||
      !install_hooks(instance)) {
    end_indicator(window, false);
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
    thread_state = IndicatorThreadState{};
    thread_state.event_sender = std::move(events);
    thread_state.info_text = std::move(info_text);
    const HWND window = open_indicator_window(thread_state.info_text(expiry_seconds));
    if (window == nullptr) {
      report(std::nullopt);
    } else if (!report(handle_of(window))) {
      // The starter gave up before this report came: nobody holds the
      // handle, so nobody could ever close this window. It closes itself,
      // and tells no one.
      thread_state.event_sender = nullptr;
      end_indicator(window, false);
    } else {
      MSG message;
      // -1 (an error) ends the loop as 0 does, rather than spinning.
      while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
      // A WM_QUIT from anyone else ends the loop with the window still up:
      // the session ends with it. The hooks go first: nothing serves their
      // calls any more, and the session's release of held input must not
      // wait on them (Wine loses it, Windows holds it up to the timeout).
      remove_hooks();
      if (IsWindow(window) != FALSE) end_indicator(window, true);
    }
    remove_hooks();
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
