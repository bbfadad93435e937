// The portable names of Win32 input values must be the values Windows
// defines; a wrong one would press the wrong key or button.

#include "os/win32/windows_headers.h"
#include "os/win32_input_constants.h"

namespace tandomar::os {

// Each check fails the build, not the run, when a portable value differs from the Windows one; the
// mouse flags are single bits of MOUSEINPUT.dwFlags.
static_assert(MOUSE_FLAG_MOVE == MOUSEEVENTF_MOVE);
static_assert(MOUSE_FLAG_LEFT_DOWN == MOUSEEVENTF_LEFTDOWN);
static_assert(MOUSE_FLAG_LEFT_UP == MOUSEEVENTF_LEFTUP);
static_assert(MOUSE_FLAG_RIGHT_DOWN == MOUSEEVENTF_RIGHTDOWN);
static_assert(MOUSE_FLAG_RIGHT_UP == MOUSEEVENTF_RIGHTUP);
static_assert(MOUSE_FLAG_MIDDLE_DOWN == MOUSEEVENTF_MIDDLEDOWN);
static_assert(MOUSE_FLAG_MIDDLE_UP == MOUSEEVENTF_MIDDLEUP);
static_assert(MOUSE_FLAG_X_DOWN == MOUSEEVENTF_XDOWN);
static_assert(MOUSE_FLAG_X_UP == MOUSEEVENTF_XUP);
static_assert(MOUSE_FLAG_WHEEL == MOUSEEVENTF_WHEEL);
static_assert(MOUSE_FLAG_HWHEEL == MOUSEEVENTF_HWHEEL);
static_assert(MOUSE_FLAG_ABSOLUTE == MOUSEEVENTF_ABSOLUTE);

// X button numbers and wheel movement go in mouseData, not in the flags; wheel movement is counted
// in notches of 120, so two notches are 240.
static_assert(MOUSE_DATA_X_BUTTON_1 == XBUTTON1);
static_assert(MOUSE_DATA_X_BUTTON_2 == XBUTTON2);
static_assert(MOUSE_WHEEL_NOTCH == WHEEL_DELTA);

// With neither key flag set, a keyboard record is a press of a non-extended key.
static_assert(KEY_FLAG_EXTENDED == KEYEVENTF_EXTENDEDKEY);
static_assert(KEY_FLAG_UP == KEYEVENTF_KEYUP);

// Several portable names differ from the Windows ones: Alt is VK_MENU, Enter is VK_RETURN, Page Up
// is VK_PRIOR and Page Down is VK_NEXT.
static_assert(KEY_BACKSPACE == VK_BACK);
static_assert(KEY_TAB == VK_TAB);
static_assert(KEY_ENTER == VK_RETURN);
static_assert(KEY_SHIFT == VK_SHIFT);
static_assert(KEY_CONTROL == VK_CONTROL);
static_assert(KEY_ALT == VK_MENU);
static_assert(KEY_ESCAPE == VK_ESCAPE);
static_assert(KEY_SPACE == VK_SPACE);
static_assert(KEY_PAGE_UP == VK_PRIOR);
static_assert(KEY_PAGE_DOWN == VK_NEXT);
static_assert(KEY_END == VK_END);
static_assert(KEY_HOME == VK_HOME);
static_assert(KEY_LEFT == VK_LEFT);
static_assert(KEY_UP == VK_UP);
static_assert(KEY_RIGHT == VK_RIGHT);
static_assert(KEY_DOWN == VK_DOWN);
static_assert(KEY_PRINT_SCREEN == VK_SNAPSHOT);
static_assert(KEY_INSERT == VK_INSERT);
static_assert(KEY_DELETE == VK_DELETE);
static_assert(KEY_LEFT_WINDOWS == VK_LWIN);
static_assert(KEY_NUMPAD_DIVIDE == VK_DIVIDE);
// F1 to F12 are consecutive codes, 0x70 to 0x7B, so Fn is KEY_F1 + n - 1; each one is still
// checked separately.
static_assert(KEY_F1 == VK_F1);
static_assert(KEY_F2 == VK_F2);
static_assert(KEY_F3 == VK_F3);
static_assert(KEY_F4 == VK_F4);
static_assert(KEY_F5 == VK_F5);
static_assert(KEY_F6 == VK_F6);
static_assert(KEY_F7 == VK_F7);
static_assert(KEY_F8 == VK_F8);
static_assert(KEY_F9 == VK_F9);
static_assert(KEY_F10 == VK_F10);
static_assert(KEY_F11 == VK_F11);
static_assert(KEY_F12 == VK_F12);
static_assert(KEY_NUM_LOCK == VK_NUMLOCK);
// These are the side-specific modifier keys, separate from the generic KEY_SHIFT, KEY_CONTROL and
// KEY_ALT checked above.
static_assert(KEY_LEFT_SHIFT == VK_LSHIFT);
static_assert(KEY_RIGHT_SHIFT == VK_RSHIFT);
static_assert(KEY_LEFT_CONTROL == VK_LCONTROL);
static_assert(KEY_RIGHT_CONTROL == VK_RCONTROL);
static_assert(KEY_LEFT_ALT == VK_LMENU);
static_assert(KEY_RIGHT_ALT == VK_RMENU);

}  // namespace tandomar::os
