// Notifications raised as the classic controls raise them: by the user's
// actions, and by the program only where the classic control does.
#include <functional>

#include "platform/toolkit/button.h"
#include "platform/toolkit/combo_box.h"
#include "platform/toolkit/edit.h"
#include "tests/platform/toolkit/toolkit_fixture.h"

namespace toolkit_test {
namespace {

namespace drive = platform::toolkit::testing;

// Control ids, each used by one control of the template below and by the notices the dialog
// records.
constexpr int kButton = 201, kCheck = 202, kCombo = 203, kLine = 204, kMulti = 205, kNumber = 206;

// Holds one control of each kind the tests drive; Ctl adds WS_VISIBLE to every style, and
// ES_NUMBER is what makes kNumber refuse typed letters.
DialogTemplate ControlsTemplate() {
    return Template(
        200, 150,
        {Ctl(ControlKind::PushButton, kButton, "发送", 5, 5, 40, 14, WS_TABSTOP),
         Ctl(ControlKind::AutoCheckBox, kCheck, "HEX发送", 50, 5, 50, 12, WS_TABSTOP),
         Ctl(ControlKind::DropDownList, kCombo, "", 5, 25, 60, 80, WS_TABSTOP),
         Ctl(ControlKind::Edit, kLine, "", 5, 45, 60, 12, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL),
         Ctl(ControlKind::MultiLineEdit, kMulti, "", 5, 60, 150, 40,
             WS_TABSTOP | WS_BORDER | WS_VSCROLL),
         Ctl(ControlKind::Edit, kNumber, "", 5, 105, 60, 12, WS_TABSTOP | WS_BORDER | ES_NUMBER)});
}

class Notifications : public ::testing::Test {
public:
    // The three entries are added and pending events processed before notices is cleared, so each
    // test sees only the notices its own actions raise; the list starts with no selection.
    void SetUp() override {
        ASSERT_TRUE(dialog.Create());
        combo().AddString("COM1");
        combo().AddString("COM10");
        combo().AddString("COM3");
        drive::ProcessEvents();
        dialog.notices.clear();
    }
    void TearDown() override { dialog.DestroyWindow(); }

    // Each accessor looks up the control by id and casts it to the wrapper class that its template
    // kind creates.
    ComboBox& combo() { return *dynamic_cast<ComboBox*>(dialog.GetDlgItem(kCombo)); }
    Button& check() { return *dynamic_cast<Button*>(dialog.GetDlgItem(kCheck)); }
    Edit& edit(int id) { return *dynamic_cast<Edit*>(dialog.GetDlgItem(id)); }

    RecordingDialog dialog{ControlsTemplate()};
};

using Notice = RecordingDialog::Notice;

TEST_F(Notifications, UserActionsNotifyAndProgramChangesOnlyWhereClassicControlsDo) {
    struct Case {
        const char* what;
        std::function<void(Notifications&)> act;
        std::vector<Notice> expected;
    };
    // The cases run in order on one dialog, so the check state, list selection and edit text that
    // one case leaves are where the next case starts.
    const Case cases[] = {
        {"click on a button",
         [](Notifications& t) { drive::Click(t.dialog, kButton); },
         {{BN_CLICKED, kButton}}},
        {"click on a check box",
         [](Notifications& t) { drive::Click(t.dialog, kCheck); },
         {{BN_CLICKED, kCheck}}},
        {"SetCheck", [](Notifications& t) { t.check().SetCheck(BST_CHECKED); }, {}},
        {"Space on a focused check box",
         [](Notifications& t) {
             drive::Focus(t.dialog, kCheck);
             drive::PressKey(VK_SPACE);
         },
         {{BN_CLICKED, kCheck}}},
        {"typing into a single-line edit",
         [](Notifications& t) {
             drive::Focus(t.dialog, kLine);
             // Focusing an edit raises EN_SETFOCUS, as the last case shows, so notices is cleared
             // again to keep only the typing; two characters give two UPDATE and CHANGE pairs.
             t.dialog.notices.clear();
             drive::TypeText("a中");
         },
         {{EN_UPDATE, kLine}, {EN_CHANGE, kLine}, {EN_UPDATE, kLine}, {EN_CHANGE, kLine}}},
        {"program text of a single-line edit",
         [](Notifications& t) { t.dialog.SetDlgItemText(kLine, "abc"); },
         {{EN_UPDATE, kLine}, {EN_CHANGE, kLine}}},
        {"program number of a single-line edit",
         [](Notifications& t) { t.dialog.SetDlgItemInt(kLine, -5); },
         {{EN_UPDATE, kLine}, {EN_CHANGE, kLine}}},
        {"typing into a multi-line edit",
         [](Notifications& t) {
             drive::Focus(t.dialog, kMulti);
             t.dialog.notices.clear();
             drive::TypeText("x");
         },
         {{EN_UPDATE, kMulti}, {EN_CHANGE, kMulti}}},
        {"program text of a multi-line edit",
         [](Notifications& t) { t.dialog.SetDlgItemText(kMulti, "abc\r\ndef"); },
         {}},
        {"ReplaceSel in a multi-line edit",
         [](Notifications& t) { t.edit(kMulti).ReplaceSel("x"); },
         {{EN_UPDATE, kMulti}, {EN_CHANGE, kMulti}}},
        {"SetCurSel", [](Notifications& t) { t.combo().SetCurSel(2); }, {}},
        {"user picks an entry",
         [](Notifications& t) { drive::ChooseComboItem(t.dialog, kCombo, 1); },
         {{CBN_SELCHANGE, kCombo}}},
        {"arrow key on a focused list",
         [](Notifications& t) {
             // SetCurSel raises nothing, so it can set entry 0 without changing the expected list;
             // Down then moves the selection from 0 to 1 as a user action, and that notifies.
             t.combo().SetCurSel(0);
             drive::Focus(t.dialog, kCombo);
             drive::PressKey(VK_DOWN);
         },
         {{CBN_SELCHANGE, kCombo}}},
        {"focus into and out of an edit",
         [](Notifications& t) {
             drive::Focus(t.dialog, kLine);
             // Moving focus on to the button records nothing of its own, so the list holds only
             // the edit's pair.
             drive::Focus(t.dialog, kButton);
         },
         {{EN_SETFOCUS, kLine}, {EN_KILLFOCUS, kLine}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Focus goes back to the button and pending events are processed before clearing, so focus
        // changes or late notices from the previous case are not counted against this one.
        drive::Focus(dialog, kButton);
        drive::ProcessEvents();
        dialog.notices.clear();
        c.act(*this);
        // Notices raised through the event queue arrive only once the queue is processed, so this
        // must come before the comparison.
        drive::ProcessEvents();
        EXPECT_EQ(dialog.notices, c.expected);
    }
}

TEST_F(Notifications, ClickAndSpaceToggleTheCheckBoxAndFocusIt) {
    // A click both toggles the box and gives it focus, which is why the Space that follows reaches
    // the box and toggles it back.
    drive::Click(dialog, kCheck);
    EXPECT_EQ(check().GetCheck(), BST_CHECKED);
    EXPECT_EQ(Window::GetFocus(), dialog.GetDlgItem(kCheck));
    drive::PressKey(VK_SPACE);
    EXPECT_EQ(check().GetCheck(), BST_UNCHECKED);
}

TEST_F(Notifications, DropDownListKeepsTheClassicSelectionRules) {
    ComboBox& list = combo();
    EXPECT_EQ(list.GetCurSel(), CB_ERR);  // adding selects nothing
    EXPECT_EQ(list.GetWindowText(), "");
    EXPECT_EQ(list.FindStringExact(-1, "COM1"), 0);
    EXPECT_EQ(list.FindStringExact(-1, "com10"), 1);  // case does not matter
    EXPECT_EQ(list.FindStringExact(-1, "COM2"), CB_ERR);
    EXPECT_EQ(list.FindStringExact(0, "COM1"), 0);  // searches round to the start

    list.SetCurSel(2);
    // DeleteString returns the count left, three entries less one giving 2, and the selection at
    // index 2 moves down to 1 with the same text.
    EXPECT_EQ(list.DeleteString(0), 2);  // an entry before the selection
    EXPECT_EQ(list.GetCurSel(), 1);
    EXPECT_EQ(list.GetWindowText(), "COM3");
    // One entry is left, and deleting the selected entry clears both the selection and the text
    // shown.
    EXPECT_EQ(list.DeleteString(1), 1);  // the selected entry
    EXPECT_EQ(list.GetCurSel(), CB_ERR);
    EXPECT_EQ(list.GetWindowText(), "");
    EXPECT_EQ(list.DeleteString(5), CB_ERR);
    EXPECT_EQ(list.SetCurSel(7), CB_ERR);
    list.ResetContent();
    list.AddString("串口");
    EXPECT_EQ(list.GetCurSel(), CB_ERR);
    EXPECT_EQ(list.GetLBText(0), "串口");
    // Lengths count code-page bytes, so the two characters give 4.
    EXPECT_EQ(list.GetLBTextLen(0), 4);
    // Letter case is ignored after a Chinese character too, but a trail byte
    // that looks like a letter is part of its character.
    list.AddString("串口A");
    list.AddString("\x81\x41");
    EXPECT_EQ(list.FindStringExact(-1, "串口a"), 1);
    EXPECT_EQ(list.FindStringExact(-1, "\x81\x61"), CB_ERR);
    // None of the program's calls in this test raised a notice.
    EXPECT_TRUE(dialog.notices.empty());
}

TEST_F(Notifications, EditTextAndSelectionAreCodePageBytes) {
    Edit& multi = edit(kMulti);
    dialog.SetDlgItemText(kMulti, "中文\r\nab");
    EXPECT_EQ(dialog.GetDlgItemText(kMulti), "中文\r\nab");
    EXPECT_EQ(multi.GetLineCount(), 2);
    multi.SetSel(0, -1);
    int start = -1, end = -1;
    multi.GetSel(start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 8);   // 4 + CR LF + 2
    // Bytes 2 to 6 cover the second two-byte character and the CR LF, so only one line remains
    // after the replace.
    multi.SetSel(2, 6);  // 文 and the line break
    multi.ReplaceSel("-");
    EXPECT_EQ(multi.GetWindowText(), "中-ab");
    // A start of -1 leaves no selection, only a caret, so start and end come back equal.
    multi.SetSel(-1, 0);
    multi.GetSel(start, end);
    EXPECT_EQ(start, end);

    Edit& line = edit(kLine);
    line.SetWindowText("串口abc");
    // Byte 4 is just past the two Chinese characters, and an end of -1 reaches the end of the text
    // at byte 7.
    line.SetSel(4, -1);
    line.GetSel(start, end);
    EXPECT_EQ(start, 4);
    EXPECT_EQ(end, 7);
    line.ReplaceSel("X");
    EXPECT_EQ(line.GetWindowText(), "串口X");
}

TEST_F(Notifications, NumberEditRefusesTypedLettersButTakesProgramText) {
    drive::Focus(dialog, kNumber);
    // Typed letters and the minus sign are refused while digits are kept; text set by the program
    // is not filtered, as the next lines show.
    drive::TypeText("1a2-");
    EXPECT_EQ(dialog.GetDlgItemText(kNumber), "12");
    dialog.SetDlgItemText(kNumber, "x1");
    EXPECT_EQ(dialog.GetDlgItemText(kNumber), "x1");
}

TEST_F(Notifications, DialogItemIntReadsSignedNumbersAndNothingElse) {
    struct Case {
        const char* text;
        int value;
        bool translated;
    };
    // Spaces around the number and one sign are accepted, while empty text, letters or a value
    // outside int fail with 0; both int limits read back. The minimum is written as -2147483647 -
    // 1 because 2147483648 is no int literal.
    const Case cases[] = {{"123", 123, true},
                          {" -45 ", -45, true},
                          {"+7", 7, true},
                          {"", 0, false},
                          {"12a", 0, false},
                          {"abc", 0, false},
                          {"2147483647", 2147483647, true},
                          {"2147483648", 0, false},
                          {"-2147483648", -2147483647 - 1, true},
                          {"99999999999", 0, false}};
    for (const Case& c : cases) {
        dialog.SetDlgItemText(kLine, c.text);
        // The flag starts at the opposite of the expected value, so the check shows that the call
        // wrote it either way.
        bool translated = !c.translated;
        EXPECT_EQ(dialog.GetDlgItemInt(kLine, &translated), c.value) << c.text;
        EXPECT_EQ(translated, c.translated) << c.text;
    }
    EXPECT_EQ(dialog.GetDlgItemInt(999), 0);  // no such control
}

TEST_F(Notifications, MultiLineEditTakesEnterOnlyWithCtrlAndCtrlTabAsATab) {
    drive::Focus(dialog, kMulti);
    drive::TypeText("a");
    // Enter alone adds nothing to a multi-line edit, while Ctrl+Enter adds CR LF and Ctrl+Tab adds
    // a tab, giving a, CR LF, tab, b.
    drive::PressKey(VK_RETURN);
    drive::PressKey(VK_RETURN, MOD_CONTROL);
    drive::PressKey(VK_TAB, MOD_CONTROL);
    drive::TypeText("b");
    EXPECT_EQ(dialog.GetDlgItemText(kMulti), "a\r\n\tb");
}

}  // namespace
}  // namespace toolkit_test
