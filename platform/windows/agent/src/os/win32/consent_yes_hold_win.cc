#include "os/win32/consent_yes_hold_win.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace tandomar::os {
namespace {

using Clock = std::chrono::steady_clock;

// Hook and timer procedures get no context of their own. One hold at a
// time per thread, and only that thread touches it.
struct HoldState {
  std::chrono::milliseconds delay{0};
  bool box_seen = false;
  Clock::time_point activated;
};
thread_local HoldState hold;

constexpr UINT_PTR RELEASE_TIMER_ID = 1;
constexpr wchar_t DIALOG_CLASS[] = L"#32770";

bool is_dialog(HWND window) {
  wchar_t name[16] = {};
  return GetClassNameW(window, name, static_cast<int>(std::size(name))) != 0 &&
         std::wstring_view(name) == DIALOG_CLASS;
}

UINT timer_milliseconds(std::chrono::milliseconds left) {
  const auto clamped = std::clamp<std::chrono::milliseconds::rep>(left.count(), USER_TIMER_MINIMUM,
                                                                  USER_TIMER_MAXIMUM);
  return static_cast<UINT>(clamped);
}

// Runs from the box's own modal loop. A window timer repeats until it is
// killed, so whatever fails here only keeps Yes disabled a while longer.
void CALLBACK release_yes(HWND box, UINT, UINT_PTR timer, DWORD) {
  const auto held =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - hold.activated);
  if (held < hold.delay) {
    // A timer may come a tick early; Yes never comes back before its time.
    SetTimer(box, timer, timer_milliseconds(hold.delay - held), release_yes);
    return;
  }
  KillTimer(box, timer);
  EnableWindow(GetDlgItem(box, IDYES), TRUE);
}

// False when Yes is there but could not be disabled.
bool hold_yes(HWND box) {
  const HWND yes = GetDlgItem(box, IDYES);
  if (yes == nullptr) return true;  // nothing to answer Yes with
  EnableWindow(yes, FALSE);
  if (IsWindowEnabled(yes) != FALSE) return false;
  hold.activated = Clock::now();
  // Without the timer Yes stays disabled: the local user can still refuse,
  // and the host asks again on the next request.
  SetTimer(box, RELEASE_TIMER_ID, timer_milliseconds(hold.delay), release_yes);
  return true;
}

// The box is set up before it is activated, so its buttons are all there
// when the delay starts.
LRESULT CALLBACK watch_for_box(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HCBT_ACTIVATE && !hold.box_seen) {
    const auto window = reinterpret_cast<HWND>(wparam);
    if (is_dialog(window)) {
      hold.box_seen = true;
      // A box whose Yes cannot be held closes at once with 0, which no
      // caller takes for consent.
      if (!hold_yes(window)) EndDialog(window, 0);
    }
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

}  // namespace

ConsentYesHold::ConsentYesHold(std::chrono::milliseconds delay) : delay_(delay) {
  if (delay_ <= std::chrono::milliseconds::zero()) return;
  hold = HoldState{.delay = delay_, .box_seen = false, .activated = {}};
  // A thread hook: it sees only the windows of this thread, the box's.
  hook_ = SetWindowsHookExW(WH_CBT, watch_for_box, nullptr, GetCurrentThreadId());
}

// The timer belongs to the box and goes with it.
ConsentYesHold::~ConsentYesHold() {
  if (hook_ != nullptr) UnhookWindowsHookEx(hook_);
}

}  // namespace tandomar::os
