// Message numbers, notification codes, key codes and answer codes.
//
// The system's handlers were written against the classic window messages, so
// the numbers below keep the classic values where callers see them (a
// private message is WM_USER + n; a posted WM_USER + 620 is 1644). A message
// carries two words, WParam and LParam; a control's notification arrives at
// its dialog as WM_COMMAND with the control id in the low word and the
// notification code in the high word of WParam.
//
// Msg is what pre-translation offers: the window the message is bound for
// (the focused control), the message and its two words.
#pragma once

#include <cstdint>

namespace platform::toolkit {

class Window;

using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using LResult = std::intptr_t;

struct Msg {
    Window* hwnd = nullptr;  // the window the message is bound for
    unsigned message = 0;
    WParam wParam = 0;
    LParam lParam = 0;
};

constexpr unsigned LoWord(std::uintptr_t v) { return static_cast<unsigned>(v & 0xFFFF); }
constexpr unsigned HiWord(std::uintptr_t v) { return static_cast<unsigned>((v >> 16) & 0xFFFF); }
constexpr WParam MakeWParam(unsigned low, unsigned high) {
    return (static_cast<WParam>(high & 0xFFFF) << 16) | (low & 0xFFFF);
}
constexpr LParam MakeLParam(int low, int high) {
    return static_cast<LParam>((static_cast<std::uint32_t>(high & 0xFFFF) << 16) |
                               static_cast<std::uint32_t>(low & 0xFFFF));
}

// Window messages.
inline constexpr unsigned WM_DESTROY = 0x0002;
inline constexpr unsigned WM_SIZE = 0x0005;  // wParam: SIZE_*; lParam: MakeLParam(cx, cy)
inline constexpr unsigned WM_PAINT = 0x000F;
inline constexpr unsigned WM_CLOSE = 0x0010;
inline constexpr unsigned WM_KEYDOWN = 0x0100;  // wParam: virtual-key code
inline constexpr unsigned WM_KEYUP = 0x0101;
inline constexpr unsigned WM_CHAR = 0x0102;        // wParam: a character byte (code page 936)
inline constexpr unsigned WM_SYSKEYDOWN = 0x0104;  // a key-down with Alt held
inline constexpr unsigned WM_SYSKEYUP = 0x0105;
inline constexpr unsigned WM_COMMAND = 0x0111;
inline constexpr unsigned WM_DEVICECHANGE = 0x0219;  // wParam: event; lParam: data
inline constexpr unsigned WM_USER = 0x0400;

// WM_DEVICECHANGE: the events of ports arriving and leaving; the data is
// the address of a broadcast header whose device type says what changed.
// The header lives as long as the application (it is posted, not copied).
inline constexpr unsigned DBT_DEVICEARRIVAL = 0x8000;
inline constexpr unsigned DBT_DEVICEREMOVECOMPLETE = 0x8004;
inline constexpr std::uint32_t DBT_DEVTYP_PORT = 3;
struct DevBroadcastHdr {
    std::uint32_t dbch_size = sizeof(DevBroadcastHdr);
    std::uint32_t dbch_devicetype = 0;
    std::uint32_t dbch_reserved = 0;
};

inline constexpr unsigned SIZE_RESTORED = 0;
inline constexpr unsigned SIZE_MINIMIZED = 1;
inline constexpr unsigned SIZE_MAXIMIZED = 2;

// Notification codes (high word of WM_COMMAND's wParam).
inline constexpr unsigned BN_CLICKED = 0;
inline constexpr unsigned STN_CLICKED = 0;
inline constexpr unsigned CBN_SELCHANGE = 1;
inline constexpr unsigned EN_SETFOCUS = 0x0100;
inline constexpr unsigned EN_KILLFOCUS = 0x0200;
inline constexpr unsigned EN_CHANGE = 0x0300;
inline constexpr unsigned EN_UPDATE = 0x0400;

// Command ids with a meaning of their own in a dialog.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

// Virtual-key codes.
inline constexpr unsigned VK_BACK = 0x08;
inline constexpr unsigned VK_TAB = 0x09;
inline constexpr unsigned VK_RETURN = 0x0D;
inline constexpr unsigned VK_SHIFT = 0x10;
inline constexpr unsigned VK_CONTROL = 0x11;
inline constexpr unsigned VK_MENU = 0x12;  // Alt
inline constexpr unsigned VK_ESCAPE = 0x1B;
inline constexpr unsigned VK_SPACE = 0x20;
inline constexpr unsigned VK_PRIOR = 0x21;
inline constexpr unsigned VK_NEXT = 0x22;
inline constexpr unsigned VK_END = 0x23;
inline constexpr unsigned VK_HOME = 0x24;
inline constexpr unsigned VK_LEFT = 0x25;
inline constexpr unsigned VK_UP = 0x26;
inline constexpr unsigned VK_RIGHT = 0x27;
inline constexpr unsigned VK_DOWN = 0x28;
inline constexpr unsigned VK_INSERT = 0x2D;
inline constexpr unsigned VK_DELETE = 0x2E;
inline constexpr unsigned VK_APPS = 0x5D;  // the menu key
// '0'..'9' and 'A'..'Z' are their own codes.
inline constexpr unsigned VK_F1 = 0x70;  // F1..F12 are VK_F1 + 0..11

// Modifier flags for the test driver's key presses.
inline constexpr unsigned MOD_SHIFT = 1;
inline constexpr unsigned MOD_CONTROL = 2;
inline constexpr unsigned MOD_ALT = 4;

// ShowWindow commands.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_MAXIMIZE = 3;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_SHOWNA = 8;
inline constexpr int SW_RESTORE = 9;

// SetWindowPos flags.
inline constexpr unsigned SWP_NOSIZE = 0x0001;
inline constexpr unsigned SWP_NOMOVE = 0x0002;
inline constexpr unsigned SWP_NOZORDER = 0x0004;
inline constexpr unsigned SWP_NOREDRAW = 0x0008;
inline constexpr unsigned SWP_NOACTIVATE = 0x0010;
inline constexpr unsigned SWP_SHOWWINDOW = 0x0040;
inline constexpr unsigned SWP_HIDEWINDOW = 0x0080;

// Message box types and answers.
inline constexpr unsigned MB_OK = 0x00;
inline constexpr unsigned MB_OKCANCEL = 0x01;
inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONWARNING = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;

// Combo box and list results.
inline constexpr int CB_ERR = -1;

}  // namespace platform::toolkit
