// The keyboard as the classic dialog manager handles it: the first focus,
// Tab order in template order, Tab selecting an edit's text, Esc and Enter,
// and the order in which key and character messages are offered.
#include "platform/toolkit/keyboard.h"

#include <string>

#include "platform/toolkit/button.h"
#include "platform/toolkit/edit.h"
#include "tests/platform/toolkit/toolkit_fixture.h"

namespace toolkit_test {
namespace {

namespace drive = platform::toolkit::testing;

// Control identifiers for TabTemplate; they are distinct and positive, so FocusedId's 0 never
// collides with a real control.
constexpr int kGroup = 300, kMulti = 301, kCombo = 302, kLabel = 303, kButton = 304,
              kDisabled = 305, kCheck = 306, kLine = 307, kHidden = 308;

// Template order differs from the placement on screen on purpose.
DialogTemplate TabTemplate() {
    // Of the nine controls, the group box and label lack WS_TABSTOP, kDisabled is disabled and
    // kHidden is made invisible below, so the tests expect Tab to stop only on kMulti, kCombo,
    // kButton, kCheck and kLine.
    DialogTemplate t = Template(
        200, 150,
        {Ctl(ControlKind::GroupBox, kGroup, "组", 0, 0, 200, 150),
         Ctl(ControlKind::MultiLineEdit, kMulti, "", 5, 100, 150, 30, WS_TABSTOP | WS_VSCROLL),
         Ctl(ControlKind::DropDownList, kCombo, "", 5, 5, 60, 60, WS_TABSTOP),
         Ctl(ControlKind::StaticText, kLabel, "标签", 70, 5, 30, 8),
         Ctl(ControlKind::PushButton, kButton, "按钮", 5, 80, 40, 14, WS_TABSTOP),
         Ctl(ControlKind::PushButton, kDisabled, "禁用", 50, 80, 40, 14, WS_TABSTOP | WS_DISABLED),
         Ctl(ControlKind::AutoCheckBox, kCheck, "选", 95, 80, 40, 12, WS_TABSTOP),
         Ctl(ControlKind::Edit, kLine, "", 5, 60, 60, 12, WS_TABSTOP | WS_BORDER),
         Ctl(ControlKind::PushButton, kHidden, "隐", 140, 80, 40, 14, WS_TABSTOP)});
    // Only kHidden, the last control, loses WS_VISIBLE; it keeps WS_TABSTOP, so it shows that an
    // invisible tab stop is skipped.
    t.controls.back().style &= ~WS_VISIBLE;
    return t;
}

// Returns 0 when no window has the focus, so a test fails cleanly instead of dereferencing null.
int FocusedId() {
    Window* focus = Window::GetFocus();
    return focus ? focus->GetDlgCtrlID() : 0;
}

TEST(Keyboard, FocusStartsOnTheFirstTabStopAndTabFollowsTemplateOrder) {
    Dialog dialog(TabTemplate());
    ASSERT_TRUE(dialog.Create());
    drive::ProcessEvents();
    // The first focus goes to the first tab stop in template order, kMulti, although kCombo is
    // placed higher on screen.
    EXPECT_EQ(FocusedId(), kMulti);

    // From kMulti: the label, kDisabled and kHidden are passed over, and after kLine the cycle
    // wraps back to kMulti and kCombo.
    const int forward[] = {kCombo, kButton, kCheck, kLine, kMulti, kCombo};
    for (int expected : forward) {
        drive::PressKey(VK_TAB);
        EXPECT_EQ(FocusedId(), expected);
    }
    // Shift+Tab from kCombo walks the same cycle backwards: wrapping to kMulti, then kLine,
    // kCheck, kButton.
    const int backward[] = {kMulti, kLine, kCheck, kButton};
    for (int expected : backward) {
        drive::PressKey(VK_TAB, MOD_SHIFT);
        EXPECT_EQ(FocusedId(), expected);
    }
    dialog.DestroyWindow();
}

TEST(Keyboard, TabIntoAnEditSelectsItsWholeText) {
    Dialog dialog(TabTemplate());
    ASSERT_TRUE(dialog.Create());
    dialog.SetDlgItemText(kLine, "串口12");
    dialog.SetDlgItemText(kMulti, "ab\r\ncd");
    // Focus is put on kCheck directly so the next Tab lands on kLine, the following tab stop in
    // template order.
    drive::Focus(dialog, kCheck);
    drive::PressKey(VK_TAB);
    ASSERT_EQ(FocusedId(), kLine);
    // Starting at -1 makes a GetSel that leaves its outputs untouched fail the checks.
    int start = -1, end = -1;
    dynamic_cast<Edit*>(dialog.GetDlgItem(kLine))->GetSel(start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 6);
    drive::PressKey(VK_TAB);
    ASSERT_EQ(FocusedId(), kMulti);
    dynamic_cast<Edit*>(dialog.GetDlgItem(kMulti))->GetSel(start, end);
    EXPECT_EQ(start, 0);
    // End 6 for "ab\r\ncd": the line break counts as two characters, a, b, CR, LF, c, d.
    EXPECT_EQ(end, 6);
    dialog.DestroyWindow();
}

// Records what each level of the pre-translation was offered, and
// consumes what it is told to.
struct Trace {
    // Each entry reads "<level> down <wParam>" or "<level> char <wParam>", in the order the levels
    // were offered the message.
    std::vector<std::string> offers;
    // With "" no level name passed to Record matches, so nothing is consumed.
    std::string consumeAt;  // "control", "inner", "outer" or ""
    // Only this message type is consumed at consumeAt; the other type is still recorded and passed
    // on.
    unsigned consumeMessage = WM_KEYDOWN;
};

// Messages other than key-down and character are ignored and never consumed. Example: consumeAt
// "inner" with WM_KEYDOWN and the letter a: "control down 65" returns false, "inner down 65"
// returns true.
bool Record(Trace& trace, const char* who, const Msg& msg) {
    if (msg.message != WM_KEYDOWN && msg.message != WM_CHAR) return false;
    trace.offers.push_back(std::string(who) + (msg.message == WM_KEYDOWN ? " down " : " char ") +
                           std::to_string(msg.wParam));
    return trace.consumeAt == who && msg.message == trace.consumeMessage;
}

// Offers its pre-translation to the shared trace under the level name "control".
class TracingEdit : public Edit {
public:
    explicit TracingEdit(Trace& trace) : trace_(trace) {}
    bool PreTranslateMessage(const Msg& msg) override { return Record(trace_, "control", msg); }

private:
    Trace& trace_;
};

// name_ is the level string written to the trace; a nonzero editId attaches edit_ to that control,
// so the control's offers are traced too.
class TracingDialog : public Dialog {
public:
    TracingDialog(const DialogTemplate& t, Trace& trace, const char* name, int editId = 0)
        : Dialog(t), trace_(trace), name_(name), editId_(editId), edit_(trace) {}
    bool PreTranslateMessage(const Msg& msg) override {
        // GetKeyState is negative while the key is down; each key-down overwrites ctrlHeld, so it
        // reflects the last one.
        if (msg.message == WM_KEYDOWN) ctrlHeld = GetKeyState(VK_CONTROL) < 0;
        return Record(trace_, name_, msg);
    }
    void DoDataExchange(DataExchange& dx) override {
        if (editId_) DDX_Control(dx, editId_, edit_);
    }
    bool ctrlHeld = false;

private:
    Trace& trace_;
    const char* name_;
    int editId_;
    // Built with the same trace as the dialog, so control and dialog offers land in one ordered
    // list.
    TracingEdit edit_;
};

class PreTranslation : public ::testing::Test {
public:
    void SetUp() override {
        // The outer dialog must exist before the inner one is created inside it.
        ASSERT_TRUE(outer.Create());
        ASSERT_TRUE(inner.Create(&outer));
        drive::Focus(inner, kInnerEdit);
        drive::ProcessEvents();
        // Setup's own messages are cleared so each test sees only what it typed.
        trace.offers.clear();
    }
    void TearDown() override { outer.DestroyWindow(); }

    static constexpr int kInnerEdit = 401;
    Trace trace;
    TracingDialog outer{
        Template(200, 150, {Ctl(ControlKind::PushButton, 400, "外", 5, 5, 40, 14, WS_TABSTOP)}),
        trace, "outer"};
    // A visible child dialog inside outer whose edit is the focused, traced control.
    TracingDialog inner{
        Template(100, 60,
                 {Ctl(ControlKind::Edit, kInnerEdit, "", 5, 5, 60, 12, WS_TABSTOP | WS_BORDER),
                  Ctl(ControlKind::PushButton, 402, "内", 5, 25, 40, 14, WS_TABSTOP)},
                 DS_CHILD | DS_VISIBLE),
        trace, "inner", kInnerEdit};
};

TEST_F(PreTranslation, KeyDownThenCharacterGoToControlThenDialogsInnermostFirst) {
    // 65 is the virtual key of A and 97 the character a: each message goes to the control, then
    // inner, then outer.
    drive::TypeText("a");
    const std::vector<std::string> expected = {"control down 65", "inner down 65", "outer down 65",
                                               "control char 97", "inner char 97", "outer char 97"};
    EXPECT_EQ(trace.offers, expected);
    // The edit gets the character only after all three levels declined it.
    EXPECT_EQ(inner.GetDlgItemText(kInnerEdit), "a");  // then the control's own handling
}

TEST_F(PreTranslation, AConsumingLevelEndsTheOfferAndTheKeyIsGone) {
    struct Case {
        const char* consumeAt;
        unsigned message;
        std::vector<std::string> offers;
    };
    // A consumed key-down stops the offer at that level and no character follows; consuming the
    // character at outer still lets all six offers happen.
    const Case cases[] = {
        {"control", WM_KEYDOWN, {"control down 65"}},
        {"inner", WM_KEYDOWN, {"control down 65", "inner down 65"}},
        {"outer",
         WM_CHAR,
         {"control down 65", "inner down 65", "outer down 65", "control char 97", "inner char 97",
          "outer char 97"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.consumeAt);
        trace.offers.clear();
        trace.consumeAt = c.consumeAt;
        trace.consumeMessage = c.message;
        drive::TypeText("a");
        EXPECT_EQ(trace.offers, c.offers);
        // The edit stays empty in every case, so the check also holds as the cases run one after
        // another.
        EXPECT_EQ(inner.GetDlgItemText(kInnerEdit), "");
    }
}

TEST_F(PreTranslation, ControlCharactersAndModifierState) {
    drive::PressKey('A', MOD_CONTROL);
    drive::PressKey(VK_RETURN, MOD_CONTROL);
    // Last set by the Ctrl+Enter key-down as it reached inner.
    EXPECT_TRUE(inner.ctrlHeld);
    std::vector<std::string> chars;
    // rfind from position 0 equal to 0 is a prefix test.
    for (const auto& offer : trace.offers)
        if (offer.rfind("control char", 0) == 0) chars.push_back(offer);
    // Ctrl+A is character 1. Enter, with or without Ctrl, is the dialog's in a
    // single-line edit, so no character follows it.
    EXPECT_EQ(chars, (std::vector<std::string>{"control char 1"}));
    trace.offers.clear();
    drive::PressKey(VK_ESCAPE);
    // Esc gives three key-down offers and no character offer.
    EXPECT_EQ(trace.offers,
              (std::vector<std::string>{"control down 27", "inner down 27", "outer down 27"}));
}

TEST_F(PreTranslation, TabStaysWithinTheInnermostDialog) {
    // Tab moves only among inner's tab stops, 401 and 402, and never reaches outer's button 400.
    drive::PressKey(VK_TAB);
    EXPECT_EQ(FocusedId(), 402);
    drive::PressKey(VK_TAB);
    EXPECT_EQ(FocusedId(), kInnerEdit);
}

TEST(Keyboard, EscClosesAModalDialogOnlyWhenNobodyConsumesIt) {
    struct EscDialog : Dialog {
        using Dialog::Dialog;
        bool consumeEsc = true;
        bool PreTranslateMessage(const Msg& msg) override {
            // Consumes only the Esc key-down; every other message goes on to default handling.
            return consumeEsc && msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE;
        }
        bool OnInitDialog() override {
            Dialog::OnInitDialog();
            // Posted so the handler runs once DoModal's loop is pumping messages.
            PostMessage(WM_USER + 1);  // runs inside the modal loop
            return true;
        }
        LResult WindowProc(unsigned message, WParam w, LParam l) override {
            if (message == WM_USER + 1) {
                drive::PressKey(VK_ESCAPE);  // consumed: the dialog stays
                drive::PressKey(VK_RETURN);  // no default button: nothing
                // Captured after the consumed Esc and the ignored Enter.
                stillOpen = IsWindow();
                consumeEsc = false;
                drive::PressKey(VK_ESCAPE);  // default handling: IDCANCEL
                return 0;
            }
            return Dialog::WindowProc(message, w, l);
        }
        bool stillOpen = false;
    };
    EscDialog dialog(
        Template(100, 60, {Ctl(ControlKind::PushButton, 500, "按钮", 5, 5, 40, 14, WS_TABSTOP)}));
    // The third key, an unconsumed Esc, ends the modal run with IDCANCEL, after which the window
    // is gone.
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(dialog.stillOpen);
    EXPECT_FALSE(dialog.IsWindow());
}

TEST(Keyboard, EnterClicksTheDefaultButtonWhenThereIsOne) {
    RecordingDialog dialog(Template(
        100, 60,
        {Ctl(ControlKind::Edit, 600, "", 5, 5, 60, 12, WS_TABSTOP),
         Ctl(ControlKind::PushButton, 601, "确定", 5, 25, 40, 14, WS_TABSTOP | BS_DEFPUSHBUTTON)}));
    ASSERT_TRUE(dialog.Create());
    drive::Focus(dialog, 600);
    // Notices raised while setting the focus are dropped.
    dialog.notices.clear();
    drive::PressKey(VK_RETURN);
    // Enter in edit 600 produces exactly one click, from button 601, the one with
    // BS_DEFPUSHBUTTON.
    EXPECT_EQ(dialog.notices, (std::vector<RecordingDialog::Notice>{{BN_CLICKED, 601}}));
    dialog.DestroyWindow();
}

}  // namespace
}  // namespace toolkit_test
