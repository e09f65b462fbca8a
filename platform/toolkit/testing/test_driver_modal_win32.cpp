// The test driver's modal windows on Windows: the system's message boxes and
// file dialogs run a loop of their own, so steps for them run from a thread
// timer, which every loop of the thread serves. A step runs once a modal
// window that no step has served yet is up with the focus in it; a modal
// window is a top-level dialog of the system's whose owner it disabled.
// A step's keys may bring up another modal window (a file dialog's box
// about the name typed) whose loop then runs inside the step: the next step
// serves that one.
#include "platform/toolkit/win32/window_core.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <string>
#include <vector>

#include "platform/toolkit/testing/test_driver.h"
#include "platform/toolkit/testing/test_driver_win32.h"
#include "platform/win32/windows_api.h"

namespace platform::toolkit::testing {

namespace sys = win32::sys;

namespace {

using Clock = std::chrono::steady_clock;

// A modal window that a step's keys did not close within this time is
// closed, so that a test fails on what it expects instead of hanging.
constexpr auto kStuckModal = std::chrono::milliseconds(5000);
constexpr UINT kLookEveryMs = 10;

struct ModalSteps {
    std::deque<std::function<void()>> steps;
    // The modal windows whose steps are running, innermost last.
    std::vector<HWND> serving;
    HWND lastServed = nullptr;
    // The modal window shown that no step takes now (served already, or
    // none queued for it), and since when.
    HWND waiting = nullptr;
    Clock::time_point waitingSince;
    UINT_PTR timer = 0;
};

ModalSteps& Modal() {
    static ModalSteps modal;
    return modal;
}

std::string TextOf(HWND hwnd) {
    const int length = ::GetWindowTextLengthW(hwnd);
    std::wstring text(static_cast<std::size_t>(length > 0 ? length + 1 : 1), L'\0');
    const int got = ::GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    return platform::win32::cp936FromWide(text);
}

bool IsDialogClass(HWND hwnd) {
    wchar_t name[16] = {};
    ::GetClassNameW(hwnd, name, 16);
    return std::wstring(name) == L"#32770";
}

// The system's or the toolkit's modal dialog shown now. A toolkit dialog
// without an owner is a main window, active again once a modal one has
// gone; only a box of the system's runs modal without an owner.
HWND ShownModal() {
    HWND active = ::GetActiveWindow();
    if (!active || !::IsWindowVisible(active) || !IsDialogClass(active)) return nullptr;
    HWND owner = ::GetWindow(active, GW_OWNER);
    if (owner ? ::IsWindowEnabled(owner) != FALSE : detail::CoreOf(active) != nullptr) return nullptr;
    HWND focus = ::GetFocus();
    return focus && (focus == active || ::IsChild(active, focus)) ? active : nullptr;
}

void StopLooking() {
    ModalSteps& modal = Modal();
    if (modal.timer) ::KillTimer(nullptr, modal.timer);
    modal.timer = 0;
}

bool IsServing(const ModalSteps& modal, HWND hwnd) {
    return std::find(modal.serving.begin(), modal.serving.end(), hwnd) != modal.serving.end();
}

// A modal window that no step takes, left up for kStuckModal, is closed.
void CloseIfStuck(ModalSteps& modal, HWND shown) {
    if (shown != modal.waiting) {
        modal.waiting = shown;
        modal.waitingSince = Clock::now();
    } else if (Clock::now() - modal.waitingSince > kStuckModal) {
        ::PostMessageW(shown, sys::WM_CLOSE, 0, 0);
        modal.waitingSince = Clock::now();
    }
}

void CALLBACK Look(HWND, UINT, UINT_PTR, DWORD) {
    ModalSteps& modal = Modal();
    HWND shown = ShownModal();
    if (!shown) {
        modal.waiting = nullptr;
        if (modal.serving.empty()) modal.lastServed = nullptr;
        if (modal.steps.empty() && modal.serving.empty()) StopLooking();
        return;
    }
    if (shown == modal.lastServed || IsServing(modal, shown) || modal.steps.empty()) {
        CloseIfStuck(modal, shown);
        return;
    }
    std::function<void()> step = std::move(modal.steps.front());
    modal.steps.pop_front();
    modal.lastServed = shown;
    modal.waiting = shown;
    modal.waitingSince = Clock::now();
    modal.serving.push_back(shown);
    step();
    modal.serving.pop_back();
}

}  // namespace

bool IsSystemDialog(HWND hwnd) { return IsDialogClass(hwnd) && !detail::CoreOf(hwnd); }

void WhenModalShown(std::function<void()> step) {
    ModalSteps& modal = Modal();
    modal.steps.push_back(std::move(step));
    if (!modal.timer) modal.timer = ::SetTimer(nullptr, 0, kLookEveryMs, Look);
}

void ForgetModalSteps() {
    Modal().steps.clear();
    Modal().lastServed = nullptr;
    StopLooking();
}

std::string ModalTitle() {
    HWND shown = ShownModal();
    return shown ? TextOf(shown) : std::string();
}

// A message box shows its text in the static control 0xFFFF.
std::string ModalText() {
    HWND shown = ShownModal();
    HWND text = shown ? ::GetDlgItem(shown, 0xFFFF) : nullptr;
    return text ? TextOf(text) : std::string();
}

// A file dialog lists its file types in the drop-down list cmb1 (0x470).
std::vector<std::string> ModalFileTypes() {
    std::vector<std::string> types;
    HWND shown = ShownModal();
    HWND list = shown ? ::GetDlgItem(shown, 0x470) : nullptr;
    if (!list) return types;
    const int count = static_cast<int>(::SendMessageW(list, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        const LRESULT length = ::SendMessageW(list, CB_GETLBTEXTLEN, i, 0);
        std::wstring entry(static_cast<std::size_t>(length > 0 ? length + 1 : 1), L'\0');
        const LRESULT got =
            ::SendMessageW(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(entry.data()));
        entry.resize(static_cast<std::size_t>(got > 0 ? got : 0));
        types.push_back(platform::win32::cp936FromWide(entry));
    }
    return types;
}

}  // namespace platform::toolkit::testing
