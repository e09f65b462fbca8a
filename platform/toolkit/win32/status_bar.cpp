/*
 * Wraps the system status bar control. Create makes the child window, subclasses it with BarProc
 * and hangs a new shared core under the parent's core. SetParts, GetParts, GetText and GetHeight
 * talk to the window directly. SetText goes through per-pane text slots in the core, guarded by
 * the core's mutex. ShowPending drains the slots not yet shown, either at once on the window
 * thread or when the posted message reaches BarProc.
 */
#include "platform/toolkit/win32/window_core.h"

#include <atomic>
#include <string>

#include "platform/toolkit/status_bar.h"
#include "platform/toolkit/window_thread.h"

// Texts from other threads: SetText keeps the latest text of each pane in
// the bar's core (a later call's text is never replaced by an earlier one's)
// and posts the bar a message to show what is pending. Nothing travels in
// the message itself, so nothing is lost when the bar is gone before it
// arrives.

namespace platform::toolkit {

namespace sys = win32::sys;

namespace {

constexpr UINT kShowPending = WM_APP + 2;
constexpr UINT_PTR kSubclassId = 1;
// One counter shared by all bars. Each SetText takes its number before locking, so the slot keeps
// the text of the higher number whichever call gets the lock first.
std::atomic<std::uint64_t> g_sequence{0};

HWND BarOf(const std::shared_ptr<detail::WindowCore>& core) {
    return (core && core->type == detail::CoreType::StatusBar) ? core->hwnd : nullptr;
}

// Copies the due texts under the lock and sends them after releasing it, so SetText on other
// threads never waits while the bar handles SB_SETTEXTW. A slot marked shown here is sent again
// only after a new SetText clears the mark.
void ShowPending(detail::WindowCore& core) {
    std::vector<std::pair<int, std::wstring>> due;
    {
        std::scoped_lock lock(core.mutex);
        for (std::size_t pane = 0; pane < core.paneTexts.size(); ++pane) {
            auto& text = core.paneTexts[pane];
            if (text.shown) continue;
            due.emplace_back(static_cast<int>(pane), text.text);
            text.shown = true;
        }
    }
    for (const auto& [pane, text] : due)
        ::SendMessageW(core.hwnd, SB_SETTEXTW, static_cast<WPARAM>(pane),
                       reinterpret_cast<LPARAM>(text.c_str()));
}

LRESULT CALLBACK BarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                         DWORD_PTR coreAddress) {
    // The message carries nothing. The core comes from the address given to SetWindowSubclass, and
    // only a core that reports Alive is drained.
    if (message == kShowPending) {
        auto* core = reinterpret_cast<detail::WindowCore*>(coreAddress);
        if (core->Alive()) ShowPending(*core);
        return 0;
    }
    return ::DefSubclassProc(hwnd, message, wParam, lParam);
}

}  // namespace

bool StatusBar::Create(Window* parent, int id) {
    // Fails without a usable parent, or when this object already has a window.
    if (!parent || !parent->IsWindow() || IsWindow()) return false;
    HWND parentHwnd = parent->Core()->hwnd;
    HWND bar = ::CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | sys::WS_VISIBLE, 0, 0, 0, 0,
                                 parentHwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 ::GetModuleHandleW(nullptr), nullptr);
    if (!bar) return false;
    auto core = std::make_shared<detail::WindowCore>();
    core->type = detail::CoreType::StatusBar;
    core->id = id;
    core->style = WS_VISIBLE;
    ::SetWindowSubclass(bar, BarProc, kSubclassId, reinterpret_cast<DWORD_PTR>(core.get()));
    detail::BindWindow(*core, bar);
    core->parent = parent->Core().get();
    core->parent->children.push_back(core);
    AttachCore(core, true);
    return true;
}

bool StatusBar::SetParts(const std::vector<int>& rightEdges) {
    HWND bar = BarOf(core_);
    // Parts are capped at 256, the same range SetText accepts for a pane (0 to 255).
    if (!bar || rightEdges.empty() || rightEdges.size() > 256) return false;
    return ::SendMessageW(bar, SB_SETPARTS, rightEdges.size(),
                          reinterpret_cast<LPARAM>(rightEdges.data())) != FALSE;
}

int StatusBar::GetParts() const {
    HWND bar = BarOf(core_);
    return bar ? static_cast<int>(::SendMessageW(bar, SB_GETPARTS, 0, 0)) : 0;
}

void StatusBar::SetText(int pane, const std::string& text) {
    auto core = core_;  // the object's core is fixed once Create has returned
    // A pane outside 0 to 255 is dropped silently.
    if (!core || pane < 0 || pane > 255) return;
    const std::uint64_t sequence = ++g_sequence;
    const bool onWindowThread = IsWindowThread();
    std::wstring wide = platform::win32::wideFromCp936(text);
    {
        std::scoped_lock lock(core->mutex);
        // A cleared hwnd means the window is gone. Because it is checked under the lock, nothing
        // is stored or posted after that.
        if (!core->hwnd) return;
        auto& texts = core->paneTexts;
        const auto index = static_cast<std::size_t>(pane);
        if (texts.size() <= index) texts.resize(index + 1);
        // Example: thread A takes 5, thread B takes 6, and B locks first and stores 6. A then
        // finds 6 > 5 and returns, so B's text stays.
        if (texts[index].sequence > sequence) return;  // a later call's text is there
        texts[index] = {sequence, std::move(wide), false};
        // Off the window thread it only posts. On it, the drain runs right here, after the lock is
        // released.
        if (!onWindowThread) {
            ::PostMessageW(core->hwnd, kShowPending, 0, 0);
            return;
        }
    }
    ShowPending(*core);
}

std::string StatusBar::GetText(int pane) const {
    HWND bar = BarOf(core_);
    if (!bar) return {};
    // The low word of the reply is the length; the high word holds drawing flags. One extra unit
    // leaves room for the terminator.
    const LRESULT length = ::SendMessageW(bar, SB_GETTEXTLENGTHW, static_cast<WPARAM>(pane), 0);
    std::wstring text(static_cast<std::size_t>(LOWORD(length)) + 1, L'\0');
    ::SendMessageW(bar, SB_GETTEXTW, static_cast<WPARAM>(pane), reinterpret_cast<LPARAM>(text.data()));
    text.resize(LOWORD(length));
    return platform::win32::cp936FromWide(text);
}

int StatusBar::GetHeight() const {
    RECT r{};
    if (HWND bar = BarOf(core_)) ::GetWindowRect(bar, &r);
    // Without a bar, r stays zero and the height is 0.
    return r.bottom - r.top;
}

}  // namespace platform::toolkit
