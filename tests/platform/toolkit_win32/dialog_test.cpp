// Dialogs of the Windows backend: made from a template by the system,
// initialised, their controls' notifications and posted messages through the
// message map, data exchange, modal runs ended by a handler or by Esc, keys
// offered for pre-translation, requests from worker threads. Run under Wine
// with a display.
#include "platform/toolkit/win32/window_core.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/toolkit/application.h"
#include "platform/toolkit/button.h"
#include "platform/toolkit/dialog.h"
#include "platform/toolkit/message_box.h"
#include "platform/toolkit/modal_seam.h"
#include "platform/toolkit/window_thread.h"

namespace {

using namespace platform::toolkit;

// Control ids of the template; the OK and Cancel buttons take the system's IDOK and IDCANCEL
// instead, the codes the modal runs below are expected to return.
constexpr int kEdit = 10;
constexpr int kCheck = 11;
constexpr int kButton = 12;
// Private messages above WM_USER, each routed to its own handler in TestDialog's message map.
constexpr unsigned kPing = WM_USER + 620;
constexpr unsigned kEnd = WM_USER + 621;
constexpr unsigned kLater = WM_USER + 622;
constexpr unsigned kThrow = WM_USER + 623;

// Five controls stacked 15 dialog units apart, each 80 by 12 units at x 5.
DialogTemplate SmallTemplate() {
    // Every control is visible and a tab stop; style adds only the bits its kind needs.
    auto control = [](ControlKind kind, int id, const char* caption, int y, std::uint32_t style) {
        ControlTemplate c;
        c.kind = kind;
        c.id = id;
        c.caption = caption;
        c.x = 5;
        c.y = y;
        c.cx = 80;
        c.cy = 12;
        c.style = WS_VISIBLE | WS_TABSTOP | style;
        return c;
    };
    DialogTemplate t;
    t.caption = "测试";
    t.cx = 120;
    t.cy = 80;
    // The order is the tab order: the edit is the first tab stop and gets the focus, and the check
    // box comes next, which the Tab test relies on.
    t.controls = {control(ControlKind::Edit, kEdit, "", 5, WS_BORDER | ES_AUTOHSCROLL),
                  control(ControlKind::AutoCheckBox, kCheck, "自动换行", 20, 0),
                  control(ControlKind::PushButton, kButton, "发送", 35, 0),
                  control(ControlKind::PushButton, IDOK, "OK", 50, BS_DEFPUSHBUTTON),
                  control(ControlKind::PushButton, IDCANCEL, "Cancel", 65, 0)};
    return t;
}

// Handlers record what they saw in public fields, which the tests read after a run or a pump.
class TestDialog : public Dialog {
public:
    explicit TestDialog(Window* parent = nullptr) : Dialog(SmallTemplate(), parent) {}

    // Copied into the controls by the data exchange at initialisation; the first test reads them
    // back from the controls.
    std::string text = "初值";
    int checked = 1;
    int clicks = 0;
    // Stays -1 until WM_DESTROY is handled; then 1 if the edit control could still be found, else
    // 0.
    int controlsAtDestroy = -1;
    std::vector<WParam> pings;
    std::vector<unsigned> keysSeen;
    bool swallowTab = false;
    int focusAtEnd = 0;
    std::function<void(TestDialog&)> onInit;   // after the base's OnInitDialog
    std::function<void(TestDialog&)> onLater;  // on kLater, posted from onInit

    // Every key-down is recorded; returning true for Tab while swallowTab is set is expected to
    // keep the dialog from moving the focus.
    bool PreTranslateMessage(const Msg& msg) override {
        if (msg.message == WM_KEYDOWN) keysSeen.push_back(static_cast<unsigned>(msg.wParam));
        return swallowTab && msg.message == WM_KEYDOWN && msg.wParam == VK_TAB;
    }

protected:
    // The base runs first, so the controls are already filled when onInit runs; its focus answer
    // is passed through unchanged.
    bool OnInitDialog() override {
        const bool focusFirst = Dialog::OnInitDialog();
        if (onInit) onInit(*this);
        return focusFirst;
    }
    // The same two calls serve both directions: UpdateData(true) reads the controls into the
    // fields, and UpdateData(false) writes the fields into the controls.
    void DoDataExchange(DataExchange& dx) override {
        DDX_Text(dx, kEdit, text);
        DDX_Check(dx, kCheck, checked);
    }
    const MessageMap* GetMessageMap() const override {
        using M = MapFor<TestDialog>;
        // A function-local static, so the map is built once and shared by every TestDialog.
        static const MessageMap map({
            M::OnCommand(BN_CLICKED, kButton, &TestDialog::OnSend),
            M::OnMessage(kPing, &TestDialog::OnPing),
            M::OnMessage(kEnd, &TestDialog::OnEnd),
            M::OnMessage(kLater, &TestDialog::OnLater),
            M::OnMessage(kThrow, &TestDialog::OnThrow),
            M::OnDestroy(&TestDialog::OnDestroy),
        });
        return &map;
    }

private:
    void OnSend() { ++clicks; }
    LResult OnPing(WParam w, LParam) {
        pings.push_back(w);
        return 0;
    }
    // The focused control is read before EndDialog, so the Tab test sees where the key left the
    // focus; wParam becomes DoModal's result.
    LResult OnEnd(WParam w, LParam) {
        Window* focus = GetFocus();
        focusAtEnd = focus ? focus->GetDlgCtrlID() : 0;
        EndDialog(static_cast<int>(w));
        return 0;
    }
    LResult OnLater(WParam, LParam) {
        if (onLater) onLater(*this);
        return 0;
    }
    // Lets the second test check that an exception from a handler becomes an error box and does
    // not end the dialog.
    LResult OnThrow(WParam, LParam) { throw std::runtime_error("bad preset"); }
    void OnDestroy() { controlsAtDestroy = GetDlgItem(kEdit) != nullptr ? 1 : 0; }
};

// Serves the thread's messages until done or a few seconds have passed.
template <class Done>
bool PumpUntil(Done done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        // Returns false on timeout, so a waiting ASSERT fails rather than hanging the run.
        if (std::chrono::steady_clock::now() > limit) return false;
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        ::Sleep(1);
    }
    return true;
}

// A key pressed on the focused control, as the keyboard would send it.
void PressKey(unsigned key) { ::PostMessageW(::GetFocus(), WM_KEYDOWN, key, 1); }

// Each test gets its own toolkit session for its whole length.
class WinDialogTest : public ::testing::Test {
protected:
    ToolkitSession session;
};

TEST_F(WinDialogTest, ModelessDialogInitialisesExchangesAndDispatches) {
    TestDialog dialog;
    ASSERT_TRUE(dialog.Create());
    EXPECT_EQ(dialog.GetWindowText(), "测试");
    // OnInitDialog's UpdateData(false) filled the controls.
    EXPECT_EQ(dialog.GetDlgItemText(kEdit), "初值");
    EXPECT_EQ(dialog.IsDlgButtonChecked(kCheck), BST_CHECKED);
    // Dialog base units come from the dialog font, so a created dialog must report a positive
    // width.
    EXPECT_GT(dialog.GetBaseUnits().x, 0);

    dialog.SetDlgItemText(kEdit, "波特率 115200");
    dialog.CheckDlgButton(kCheck, BST_UNCHECKED);
    EXPECT_TRUE(dialog.UpdateData(true));
    EXPECT_EQ(dialog.text, "波特率 115200");
    EXPECT_EQ(dialog.checked, 0);

    // A real click of the real button reaches the map as BN_CLICKED.
    Window* button = dialog.GetDlgItem(kButton);
    ASSERT_NE(button, nullptr);
    ::SendMessageW(button->Core()->hwnd, BM_CLICK, 0, 0);
    EXPECT_EQ(dialog.clicks, 1);

    // WM_DESTROY is handled during this call, so controlsAtDestroy is already set when the next
    // line reads it.
    dialog.DestroyWindow();
    EXPECT_EQ(dialog.controlsAtDestroy, 1);  // WM_DESTROY came while they existed
    EXPECT_FALSE(dialog.IsWindow());
    EXPECT_EQ(dialog.GetDlgItem(kEdit), nullptr);
}

TEST_F(WinDialogTest, AHandlersExceptionIsReportedInABoxAndTheDialogGoesOn) {
    // In test mode the box is recorded in modal_seam::Boxes() instead of being shown.
    modal_seam::EnableTestMode(true);
    TestDialog dialog;
    ASSERT_TRUE(dialog.Create());
    ASSERT_TRUE(dialog.PostMessage(kThrow));
    // Posted after the throwing message; its arrival proves the loop went on dispatching after the
    // exception.
    ASSERT_TRUE(dialog.PostMessage(kPing, 7));
    ASSERT_TRUE(PumpUntil([&] { return dialog.pings.size() == 1; }));
    const auto boxes = modal_seam::Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "bad preset");
    EXPECT_EQ(boxes[0].type, MB_OK | MB_ICONERROR);
    EXPECT_TRUE(dialog.IsWindow());
    modal_seam::EnableTestMode(false);
}

TEST_F(WinDialogTest, PostedMessagesArriveInOrderAndNotAfterTheWindowIsGone) {
    TestDialog dialog;
    ASSERT_TRUE(dialog.Create());
    const WindowHandle handle = dialog.GetSafeHwnd();
    std::atomic<int> posted{0};
    // The worker posts through the copied handle from another thread; it is joined before pumping,
    // so all 200 are queued and their order can be checked.
    std::thread worker([&] {
        for (WParam i = 0; i < 200; ++i) posted += handle.PostMessage(kPing, i) ? 1 : 0;
    });
    worker.join();
    EXPECT_EQ(posted, 200);
    ASSERT_TRUE(PumpUntil([&] { return dialog.pings.size() == 200; }));
    for (WParam i = 0; i < 200; ++i) ASSERT_EQ(dialog.pings[i], i);
    dialog.DestroyWindow();
    EXPECT_FALSE(handle.IsWindow());
    // Once the window is destroyed, posting through the stale handle reports failure.
    EXPECT_FALSE(handle.PostMessage(kPing, 1));
}

TEST_F(WinDialogTest, ModalRunEndsByItsHandlerWithItsOwnerDisabledMeanwhile) {
    TestDialog owner;
    ASSERT_TRUE(owner.Create());
    TestDialog modal(&owner);
    bool ownerEnabledDuringRun = true;
    // Posting from onInit puts the check inside the running modal loop, after initialisation has
    // finished.
    modal.onInit = [](TestDialog& d) { d.PostMessage(kLater); };
    modal.onLater = [&](TestDialog& d) {
        ownerEnabledDuringRun = owner.IsWindowEnabled();
        d.PostMessage(kEnd, IDOK);
    };
    EXPECT_EQ(modal.DoModal(), IDOK);
    EXPECT_FALSE(ownerEnabledDuringRun);
    // The owner is disabled only while the modal run lasts and is enabled again when DoModal
    // returns.
    EXPECT_TRUE(owner.IsWindowEnabled());
    EXPECT_FALSE(modal.IsWindow());
}

TEST_F(WinDialogTest, EscapeIsOfferedFirstThenCancelsTheModalRun) {
    TestDialog modal;
    modal.onInit = [](TestDialog& d) { d.PostMessage(kLater); };
    // The key is posted to the focused control, so it passes the pre-translation hook, which
    // records it first, before Esc cancels the run.
    modal.onLater = [](TestDialog&) { PressKey(VK_ESCAPE); };
    EXPECT_EQ(modal.DoModal(), IDCANCEL);
    ASSERT_FALSE(modal.keysSeen.empty());
    EXPECT_EQ(modal.keysSeen.front(), VK_ESCAPE);
}

TEST_F(WinDialogTest, TabMovesTheFocusUnlessPreTranslationTakesIt) {
    for (bool swallow : {false, true}) {
        SCOPED_TRACE(swallow);
        TestDialog modal;
        modal.swallowTab = swallow;
        modal.onInit = [](TestDialog& d) { d.PostMessage(kLater); };
        modal.onLater = [](TestDialog& d) {
            // The key and kEnd are posted to the same thread in order, so Tab is handled before
            // OnEnd reads the focus.
            PressKey(VK_TAB);
            d.PostMessage(kEnd, IDOK);
        };
        EXPECT_EQ(modal.DoModal(), IDOK);
        // The first tab stop had the focus; Tab moves it to the check box.
        EXPECT_EQ(modal.focusAtEnd, swallow ? kEdit : kCheck);
    }
}

TEST_F(WinDialogTest, RequestsAreServedDuringAModalRunAndReleasedByTheTeardown) {
    TestDialog modal;
    std::atomic<bool> served{false}, onWindowThread{false};
    std::thread worker;
    modal.onInit = [&](TestDialog& d) {
        const WindowHandle handle = d.GetSafeHwnd();
        // The handle is copied into the thread; RunOnWindowThread blocks until the modal loop
        // serves the request, and the posted kEnd then ends the run with IDOK.
        worker = std::thread([&, handle] {
            served = RunOnWindowThread([&] { onWindowThread = IsWindowThread(); });
            handle.PostMessage(kEnd, IDOK);
        });
    };
    EXPECT_EQ(modal.DoModal(), IDOK);
    worker.join();
    EXPECT_TRUE(served);
    EXPECT_TRUE(onWindowThread);

    // Nobody serves now: the teardown releases the waiting worker, and its
    // request never runs afterwards.
    std::atomic<bool> ran{false};
    std::atomic<int> answer{-1};
    // No loop is serving now; the sleep gives this thread time to start waiting before the
    // teardown flag releases it with false.
    std::thread waiting([&] { answer = RunOnWindowThread([&] { ran = true; }) ? 1 : 0; });
    ::Sleep(100);
    SetWindowTeardown(true);
    waiting.join();
    EXPECT_EQ(answer, 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    // Anything the request left queued is dispatched here, so ran staying false shows it never
    // runs.
    PumpUntil([&] { return std::chrono::steady_clock::now() > until; });  // what is queued
    EXPECT_FALSE(ran);
    SetWindowTeardown(false);
}

// The session's end while a real message box is open over the main window:
// the box is cancelled, the main window closed and gone before the
// WM_ENDSESSION returns, and the application's run ends.
struct SessionEnd {
    // Timer callbacks get no context, so they reach the record through this static pointer, which
    // InitInstance sets.
    static SessionEnd* current;
    TestDialog* main = nullptr;
    int boxAnswer = 0;
    LRESULT queryAnswer = 0;
    bool mainGoneAtReturn = false;

    // The timer is killed so it fires once; the EndSession timer is set before the box opens, so
    // it fires inside the box's own message loop.
    static void CALLBACK OpenBox(HWND, UINT, UINT_PTR timer, DWORD) {
        ::KillTimer(nullptr, timer);
        ::SetTimer(nullptr, 0, 200, &EndSession);
        current->boxAnswer = MessageBox("保存吗？", MB_OKCANCEL);
    }
    // Both messages are sent synchronously, so mainGoneAtReturn tells whether the main window was
    // destroyed before WM_ENDSESSION returned.
    static void CALLBACK EndSession(HWND, UINT, UINT_PTR timer, DWORD) {
        ::KillTimer(nullptr, timer);
        HWND hwnd = current->main->Core()->hwnd;
        current->queryAnswer = ::SendMessageW(hwnd, WM_QUERYENDSESSION, 0, 0);
        ::SendMessageW(hwnd, WM_ENDSESSION, TRUE, 0);
        current->mainGoneAtReturn = !current->main->IsWindow();
    }
};
SessionEnd* SessionEnd::current = nullptr;

class SessionEndApp : public Application {
public:
    SessionEnd seen;
    TestDialog dialog;
    // The dialog is the main window only for its modal run; returning false follows the run.
    bool InitInstance() override {
        SessionEnd::current = &seen;
        seen.main = &dialog;
        dialog.onInit = [](TestDialog&) { ::SetTimer(nullptr, 0, 50, &SessionEnd::OpenBox); };
        SetMainWnd(&dialog);
        dialog.DoModal();
        SetMainWnd(nullptr);
        return false;
    }
};

TEST(WinQuitRequests, TheSessionsEndCancelsTheBoxAndClosesTheMainWindowBeforeItReturns) {
    // Test mode is off here, so a real message box opens, and the session's end must cancel it.
    modal_seam::EnableTestMode(false);
    SessionEndApp app;
    app.Run(0, nullptr);
    // TRUE means the query allowed the session to end.
    EXPECT_EQ(app.seen.queryAnswer, TRUE);
    EXPECT_EQ(app.seen.boxAnswer, IDCANCEL);
    EXPECT_TRUE(app.seen.mainGoneAtReturn);
    EXPECT_EQ(app.dialog.controlsAtDestroy, 1);  // its own teardown ran
}

}  // namespace
