// The shared core of one window on Windows, and the few functions that move
// messages between the system's windows and the toolkit's objects.
// Toolkit-internal to the Windows backend (it includes <windows.h> through
// windows_toolkit.h).
//
// A core exists for every dialog and control the toolkit makes. The Window
// objects of callers share it; the system's window points back to it (a
// window property). The core is marked gone (hwnd null, under its lock)
// before its window is destroyed: from then on toolkit calls on it do
// nothing and posts are refused, so a message never reaches a window handle
// the system may have given to another window since.
// Everything but `mutex`/`hwnd` belongs to the window thread; `hwnd` is
// written only on the window thread, under `mutex`.
#pragma once

#include "platform/toolkit/win32/windows_toolkit.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/toolkit/icon.h"
#include "platform/toolkit/window_identity.h"

namespace platform::toolkit {
class Dialog;
class Window;
}  // namespace platform::toolkit

namespace platform::toolkit::detail {

struct WindowCore : WindowIdentity {
    std::mutex mutex;
    HWND hwnd = nullptr;  // null once gone

    // A status bar: each pane's latest text and its call's sequence number,
    // under `mutex`; set from any thread, shown by the window thread.
    struct PaneText {
        std::uint64_t sequence = 0;
        std::wstring text;
        bool shown = true;
    };
    std::vector<PaneText> paneTexts;

    // The icons the window shows (a static icon's, or a dialog's small and
    // big icon), kept while they are shown.
    Icon icon;
    Icon bigIcon;

    // A drop-down list: each entry's tip (kept beside the system's list,
    // entry for entry), and the tooltip control that shows them.
    std::vector<std::wstring> itemTips;
    HWND tipWindow = nullptr;
    // A drop-down list's drop: while the list is down, and until its close
    // has been served, the system's selection notices are one pick.
    enum class ListDrop { Closed, Dropped, Closing };
    ListDrop listDrop = ListDrop::Closed;
    bool picked = false;  // an entry was chosen while down

    bool Alive() const { return hwnd != nullptr; }
};

// The core of a window the toolkit made, or of its nearest ancestor within
// the same top-level window that has one; nullptr for windows of others (a
// message box, a file dialog, a drop-down's list).
WindowCore* CoreOf(HWND hwnd);
// Makes hwnd this core's window.
void BindWindow(WindowCore& core, HWND hwnd);
// Marks the core and all cores below it gone; frees their default objects.
void MarkGone(WindowCore& core);

// A message to the core's object (dialogs run their message map); an
// exception that leaves it is reported in a message box.
// CR LF, or a lone CR or LF, as the CR LF that makes a new line of a
// multi-line edit.
std::wstring WithLineBreaks(const std::wstring& text);

// A drop-down list's entry tips shown from now on: the selected entry's
// over the closed box, the entry's under the mouse in the dropped list.
void ShowItemTips(WindowCore& combo);

// A WM_COMMAND from a dialog's control: true when it is a drop-down list's
// notice held back (the moves inside the dropped list, which the toolkit
// raises as one CBN_SELCHANGE once the list has closed on a pick).
bool HoldComboNotice(WindowCore& dialog, WPARAM wParam, LPARAM lParam);
// The message a dialog is posted when one of its lists has closed; the
// dialog passes it here to raise the pick.
UINT ComboClosedMessage();
void FinishComboDrop(WindowCore& dialog, LPARAM combo);

LResult Dispatch(WindowCore& core, unsigned message, WParam wParam, LParam lParam);
void ReportException(const char* what);

template <class R, class F>
R Guarded(F&& code, R fallback) {
    try {
        return code();
    } catch (const std::exception& e) {
        ReportException(e.what());
    } catch (...) {
        ReportException("unknown exception");
    }
    return fallback;
}

}  // namespace platform::toolkit::detail
