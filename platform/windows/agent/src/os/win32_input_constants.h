#ifndef TANDOMAR_OS_WIN32_INPUT_CONSTANTS_H_
#define TANDOMAR_OS_WIN32_INPUT_CONSTANTS_H_

#include <cstdint>

// The Win32 input values that portable code puts into input records or reads
// from key events. Only os/win32 may include <windows.h>, whose names for
// them are macros, so these names are our own; the Windows name of each is
// beside it, and os/win32/win32_input_constants_win.cc checks every value
// against <windows.h>.
namespace tandomar::os {

// MOUSEINPUT.dwFlags.
inline constexpr std::uint32_t MOUSE_FLAG_MOVE = 0x0001;         // MOUSEEVENTF_MOVE
inline constexpr std::uint32_t MOUSE_FLAG_LEFT_DOWN = 0x0002;    // MOUSEEVENTF_LEFTDOWN
inline constexpr std::uint32_t MOUSE_FLAG_LEFT_UP = 0x0004;      // MOUSEEVENTF_LEFTUP
inline constexpr std::uint32_t MOUSE_FLAG_RIGHT_DOWN = 0x0008;   // MOUSEEVENTF_RIGHTDOWN
inline constexpr std::uint32_t MOUSE_FLAG_RIGHT_UP = 0x0010;     // MOUSEEVENTF_RIGHTUP
inline constexpr std::uint32_t MOUSE_FLAG_MIDDLE_DOWN = 0x0020;  // MOUSEEVENTF_MIDDLEDOWN
inline constexpr std::uint32_t MOUSE_FLAG_MIDDLE_UP = 0x0040;    // MOUSEEVENTF_MIDDLEUP
inline constexpr std::uint32_t MOUSE_FLAG_X_DOWN = 0x0080;       // MOUSEEVENTF_XDOWN
inline constexpr std::uint32_t MOUSE_FLAG_X_UP = 0x0100;         // MOUSEEVENTF_XUP
inline constexpr std::uint32_t MOUSE_FLAG_WHEEL = 0x0800;        // MOUSEEVENTF_WHEEL
inline constexpr std::uint32_t MOUSE_FLAG_HWHEEL = 0x1000;       // MOUSEEVENTF_HWHEEL
inline constexpr std::uint32_t MOUSE_FLAG_ABSOLUTE = 0x8000;     // MOUSEEVENTF_ABSOLUTE

// MOUSEINPUT.mouseData: which X button, and one wheel notch.
inline constexpr std::uint32_t MOUSE_DATA_X_BUTTON_1 = 1;  // XBUTTON1
inline constexpr std::uint32_t MOUSE_DATA_X_BUTTON_2 = 2;  // XBUTTON2
inline constexpr std::int32_t MOUSE_WHEEL_NOTCH = 120;     // WHEEL_DELTA

// KEYBDINPUT.dwFlags.
inline constexpr std::uint32_t KEY_FLAG_EXTENDED = 0x0001;  // KEYEVENTF_EXTENDEDKEY
inline constexpr std::uint32_t KEY_FLAG_UP = 0x0002;        // KEYEVENTF_KEYUP

// Virtual keys. Letters and digits have no names of their own: their codes
// are those of the upper-case ASCII characters, 'A' to 'Z' and '0' to '9'.
inline constexpr std::uint8_t KEY_BACKSPACE = 0x08;      // VK_BACK
inline constexpr std::uint8_t KEY_TAB = 0x09;            // VK_TAB
inline constexpr std::uint8_t KEY_ENTER = 0x0D;          // VK_RETURN
inline constexpr std::uint8_t KEY_SHIFT = 0x10;          // VK_SHIFT
inline constexpr std::uint8_t KEY_CONTROL = 0x11;        // VK_CONTROL
inline constexpr std::uint8_t KEY_ALT = 0x12;            // VK_MENU
inline constexpr std::uint8_t KEY_ESCAPE = 0x1B;         // VK_ESCAPE
inline constexpr std::uint8_t KEY_SPACE = 0x20;          // VK_SPACE
inline constexpr std::uint8_t KEY_PAGE_UP = 0x21;        // VK_PRIOR
inline constexpr std::uint8_t KEY_PAGE_DOWN = 0x22;      // VK_NEXT
inline constexpr std::uint8_t KEY_END = 0x23;            // VK_END
inline constexpr std::uint8_t KEY_HOME = 0x24;           // VK_HOME
inline constexpr std::uint8_t KEY_LEFT = 0x25;           // VK_LEFT
inline constexpr std::uint8_t KEY_UP = 0x26;             // VK_UP
inline constexpr std::uint8_t KEY_RIGHT = 0x27;          // VK_RIGHT
inline constexpr std::uint8_t KEY_DOWN = 0x28;           // VK_DOWN
inline constexpr std::uint8_t KEY_PRINT_SCREEN = 0x2C;   // VK_SNAPSHOT
inline constexpr std::uint8_t KEY_INSERT = 0x2D;         // VK_INSERT
inline constexpr std::uint8_t KEY_DELETE = 0x2E;         // VK_DELETE
inline constexpr std::uint8_t KEY_LEFT_WINDOWS = 0x5B;   // VK_LWIN
inline constexpr std::uint8_t KEY_NUMPAD_DIVIDE = 0x6F;  // VK_DIVIDE
inline constexpr std::uint8_t KEY_F1 = 0x70;             // VK_F1
inline constexpr std::uint8_t KEY_F2 = 0x71;             // VK_F2
inline constexpr std::uint8_t KEY_F3 = 0x72;             // VK_F3
inline constexpr std::uint8_t KEY_F4 = 0x73;             // VK_F4
inline constexpr std::uint8_t KEY_F5 = 0x74;             // VK_F5
inline constexpr std::uint8_t KEY_F6 = 0x75;             // VK_F6
inline constexpr std::uint8_t KEY_F7 = 0x76;             // VK_F7
inline constexpr std::uint8_t KEY_F8 = 0x77;             // VK_F8
inline constexpr std::uint8_t KEY_F9 = 0x78;             // VK_F9
inline constexpr std::uint8_t KEY_F10 = 0x79;            // VK_F10
inline constexpr std::uint8_t KEY_F11 = 0x7A;            // VK_F11
inline constexpr std::uint8_t KEY_F12 = 0x7B;            // VK_F12
inline constexpr std::uint8_t KEY_NUM_LOCK = 0x90;       // VK_NUMLOCK
inline constexpr std::uint8_t KEY_LEFT_SHIFT = 0xA0;     // VK_LSHIFT
inline constexpr std::uint8_t KEY_RIGHT_SHIFT = 0xA1;    // VK_RSHIFT
inline constexpr std::uint8_t KEY_LEFT_CONTROL = 0xA2;   // VK_LCONTROL
inline constexpr std::uint8_t KEY_RIGHT_CONTROL = 0xA3;  // VK_RCONTROL
inline constexpr std::uint8_t KEY_LEFT_ALT = 0xA4;       // VK_LMENU
inline constexpr std::uint8_t KEY_RIGHT_ALT = 0xA5;      // VK_RMENU

}  // namespace tandomar::os

#endif  // TANDOMAR_OS_WIN32_INPUT_CONSTANTS_H_
