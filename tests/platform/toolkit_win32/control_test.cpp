// Drop-down lists and edits of the Windows backend keep the toolkit's rules:
// selection rules of the list, its exact search, code page 936 texts and
// byte positions, CR LF lines, limits. Run under Wine with a display.
#include "platform/toolkit/win32/window_core.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/toolkit/application.h"
#include "platform/toolkit/combo_box.h"
#include "platform/toolkit/dialog.h"
#include "platform/toolkit/edit.h"
#include "platform/toolkit/keyboard.h"
#include "platform/toolkit/static_icon.h"
#include "platform/toolkit/status_bar.h"
#include "platform/toolkit/win32/icon_image.h"
#include "resources/terminal_template.h"

namespace {

using namespace platform::toolkit;

constexpr int kList = 20;
constexpr int kLine = 21;
constexpr int kMulti = 22;

DialogTemplate ControlsTemplate() {
    auto control = [](ControlKind kind, int id, int y, int cy, std::uint32_t style) {
        ControlTemplate c;
        c.kind = kind;
        c.id = id;
        c.x = 5;
        c.y = y;
        c.cx = 100;
        c.cy = cy;
        c.style = WS_VISIBLE | WS_TABSTOP | style;
        return c;
    };
    DialogTemplate t;
    t.cx = 120;
    t.cy = 100;
    t.style = DS_CAPTION;  // not shown: these tests need no activation
    t.controls = {control(ControlKind::DropDownList, kList, 5, 60, WS_VSCROLL),
                  control(ControlKind::Edit, kLine, 22, 12, WS_BORDER | ES_AUTOHSCROLL),
                  control(ControlKind::MultiLineEdit, kMulti, 40, 40,
                          WS_BORDER | ES_AUTOVSCROLL | ES_WANTRETURN)};
    return t;
}

// The session is declared before the dialog, so it is built first and torn down last around every
// test.
class WinControlTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dialog.Create()); }
    // The casts assume the template's kinds: a drop-down list at kList and edits at kLine and
    // kMulti.
    ComboBox& list() { return *dynamic_cast<ComboBox*>(dialog.GetDlgItem(kList)); }
    Edit& edit(int id) { return *dynamic_cast<Edit*>(dialog.GetDlgItem(id)); }

    ToolkitSession session;
    Dialog dialog{ControlsTemplate()};
};

TEST_F(WinControlTest, DropDownListKeepsTheSelectionRulesAndSearchesExactly) {
    for (const char* port : {"COM1", "COM10", "COM3"}) list().AddString(port);
    EXPECT_EQ(list().GetCurSel(), CB_ERR);  // adding selects nothing
    EXPECT_EQ(list().GetWindowText(), "");
    // The search ignores case, so "com10" finds COM10 at index 1.
    EXPECT_EQ(list().FindStringExact(-1, "com10"), 1);
    EXPECT_EQ(list().FindStringExact(-1, "COM2"), CB_ERR);
    // The search starts after index 0 and wraps round to find a match at index 0.
    EXPECT_EQ(list().FindStringExact(0, "COM1"), 0);  // round to the start

    list().SetCurSel(2);
    EXPECT_EQ(list().GetWindowText(), "COM3");
    // Returns the 2 entries left; the selection moves down from 2 to 1 to stay on "COM3".
    EXPECT_EQ(list().DeleteString(0), 2);  // an entry before the selection
    EXPECT_EQ(list().GetCurSel(), 1);
    EXPECT_EQ(list().DeleteString(1), 1);  // the selected entry
    EXPECT_EQ(list().GetCurSel(), CB_ERR);
    EXPECT_EQ(list().DeleteString(5), CB_ERR);
    EXPECT_EQ(list().SetCurSel(7), CB_ERR);
    EXPECT_EQ(list().InsertString(0, "串口A"), 0);
    EXPECT_EQ(list().GetLBText(0), "串口A");
    // Code page 936 bytes: two Chinese characters of 2 bytes each plus "A" give 5.
    EXPECT_EQ(list().GetLBTextLen(0), 5);
    // Case is ignored for the Latin letter here too.
    EXPECT_EQ(list().FindStringExact(-1, "串口a"), 0);
    list().ResetContent();
    EXPECT_EQ(list().GetCount(), 0);
}

TEST_F(WinControlTest, EditTextAndSelectionAreCodePageBytesWithCrLfLines) {
    Edit& multi = edit(kMulti);
    dialog.SetDlgItemText(kMulti, "中文\nab");  // a lone LF is a new line
    EXPECT_EQ(dialog.GetDlgItemText(kMulti), "中文\r\nab");
    EXPECT_EQ(multi.GetLineCount(), 2);
    int start = -1, end = -1;
    multi.SetSel(0, -1);
    multi.GetSel(start, end);
    EXPECT_EQ(start, 0);
    // "中文\r\nab" is 2 + 2 + 2 + 2 = 8 bytes.
    EXPECT_EQ(end, 8);
    multi.SetSel(2, 4);  // 文
    multi.ReplaceSel("字\rx");
    // The lone CR in the replacement also becomes CR LF.
    EXPECT_EQ(dialog.GetDlgItemText(kMulti), "中字\r\nx\r\nab");
    multi.GetSel(start, end);
    // The caret ends after the inserted text: "中字\r\nx" is 2 + 2 + 2 + 1 = 7 bytes.
    EXPECT_EQ(start, 7);
    EXPECT_EQ(end, 7);

    Edit& line = edit(kLine);
    line.LimitText(5);
    EXPECT_EQ(line.GetLimitText(), 5);
    line.LimitText(0);
    // A limit of 0 reads back as 0x7FFFFFFE, not 0.
    EXPECT_EQ(line.GetLimitText(), 0x7FFFFFFE);
    EXPECT_FALSE(line.IsMultiLine());
    EXPECT_TRUE(multi.IsMultiLine());
    dialog.SetDlgItemInt(kLine, -42);
    bool translated = false;
    EXPECT_EQ(dialog.GetDlgItemInt(kLine, &translated), -42);
    EXPECT_TRUE(translated);
}

}  // namespace

namespace {

TEST_F(WinControlTest, StatusBarPanesTakeTheLatestTextFromAnyThread) {
    StatusBar bar;
    ASSERT_TRUE(bar.Create(&dialog, 90));
    EXPECT_GT(bar.GetHeight(), 0);
    // Three panes, the last given -1 as its edge.
    EXPECT_TRUE(bar.SetParts({100, 200, -1}));
    EXPECT_EQ(bar.GetParts(), 3);
    bar.SetText(1, "已打开");  // on the window thread: shown at once
    EXPECT_EQ(bar.GetText(1), "已打开");

    std::thread worker([&] {
        for (int i = 0; i <= 100; ++i) bar.SetText(2, "Rx:" + std::to_string(i));
    });
    worker.join();
    // All 101 texts from the worker are still waiting for the window thread.
    EXPECT_EQ(bar.GetText(2), "");  // not before the window thread looks
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
    // Only the latest text survives dispatching, and the pane set on the window thread is
    // untouched.
    EXPECT_EQ(bar.GetText(2), "Rx:100");
    EXPECT_EQ(bar.GetText(1), "已打开");

    bar.DestroyWindow();
    bar.SetText(0, "gone");  // dropped, harmlessly
    EXPECT_EQ(bar.GetText(0), "");
}

}  // namespace

namespace {

// Width and height 0 keep the picture's own size, as the 48 by 48 check below shows.
Icon ProgramIcon(int id, int width = 0, int height = 0) {
    const std::string_view png = IconImage(id);
    return Icon::FromImageData(png.data(), png.size(), width, height);
}

TEST(WinIcon, PicturesBecomeSystemIconsAtTheirSizeOrTheOneAsked) {
    const Icon own = ProgramIcon(128);
    ASSERT_FALSE(own.IsNull());
    EXPECT_EQ(own.Width(), 48);  // mainframe.png
    EXPECT_EQ(own.Height(), 48);
    // The returned bitmaps belong to the caller, hence the two deletes.
    ICONINFO info{};
    ASSERT_TRUE(::GetIconInfo(own.Image()->icon, &info));
    ::DeleteObject(info.hbmColor);
    ::DeleteObject(info.hbmMask);

    const Icon small = ProgramIcon(128, 16, 16);
    EXPECT_EQ(small.Width(), 16);
    EXPECT_EQ(small.Height(), 16);

    const char garbage[] = "not a picture";
    // sizeof includes the terminating zero, so 14 bytes that are no picture give a null icon.
    EXPECT_TRUE(Icon::FromImageData(garbage, sizeof garbage).IsNull());
    EXPECT_TRUE(Icon::FromFile("C:\\no such folder\\icon.png").IsNull());
}

TEST_F(WinControlTest, StaticIconsAndTheWindowShowTheIconsTheyAreGiven) {
    DialogTemplate t;
    t.cx = 60;
    t.cy = 40;
    t.style = DS_CAPTION;
    ControlTemplate picture;
    picture.kind = ControlKind::StaticIcon;
    picture.id = 30;
    picture.cx = 20;
    picture.cy = 20;
    t.controls = {picture};
    Dialog withIcon(t);
    ASSERT_TRUE(withIcon.Create());
    auto* control = dynamic_cast<StaticIcon*>(withIcon.GetDlgItem(30));
    ASSERT_NE(control, nullptr);
    const Icon open = ProgramIcon(131, 16, 16), closed = ProgramIcon(132, 16, 16);
    // The first SetIcon returns the previous icon, which is null.
    EXPECT_TRUE(control->SetIcon(open).IsNull());
    EXPECT_EQ(control->SetIcon(closed), open);  // the one shown before
    EXPECT_EQ(control->GetIcon(), closed);
    EXPECT_EQ(reinterpret_cast<HICON>(::SendMessageW(control->Core()->hwnd, STM_GETICON, 0, 0)),
              closed.Image()->icon);

    const Icon main = ProgramIcon(128, 32, 32);
    // true sets the big icon, read back with ICON_BIG.
    withIcon.SetIcon(main, true);
    EXPECT_EQ(reinterpret_cast<HICON>(::SendMessageW(withIcon.Core()->hwnd, WM_GETICON, ICON_BIG, 0)),
              main.Image()->icon);
}

}  // namespace

namespace {

class PaintingDialog : public Dialog {
public:
    explicit PaintingDialog(Icon icon) : Dialog(PaintTemplate()), icon_(std::move(icon)) {}
    int paints = 0;

protected:
    const MessageMap* GetMessageMap() const override {
        using M = MapFor<PaintingDialog>;
        static const MessageMap map({M::OnPaint(&PaintingDialog::OnPaint)});
        return &map;
    }

private:
    static DialogTemplate PaintTemplate() {
        DialogTemplate t;
        t.cx = 60;
        t.cy = 40;
        return t;  // visible: painted by the system
    }
    void OnPaint() {
        ++paints;
        DrawIcon(4, 4, icon_);
    }
    Icon icon_;
};

TEST(WinPaint, OnPaintDrawsTheIconInTheDialogsPaint) {
    ToolkitSession session;
    PaintingDialog dialog(ProgramIcon(131));  // port_open.png: green at its centre
    ASSERT_TRUE(dialog.Create());
    dialog.Invalidate();
    // UpdateWindow makes the invalidated dialog paint at once, so OnPaint has run before the count
    // is checked.
    dialog.UpdateWindow();
    EXPECT_GT(dialog.paints, 0);
    HDC dc = ::GetDC(dialog.Core()->hwnd);
    // Samples the point 6 pixels into the icon drawn at (4, 4) in each direction.
    const COLORREF centre = ::GetPixel(dc, 4 + 6, 4 + 6);
    ::ReleaseDC(dialog.Core()->hwnd, dc);
    EXPECT_EQ(centre, RGB(0, 192, 0));
}

TEST(WinKeyboard, ModifiersAreDownWhileTheirKeysAreHeldAndOtherKeysNever) {
    struct Case {
        unsigned key;
        bool held;
        short expected;
    };
    // A key byte of 0x80 reads back as -128 (0xFF80), its high bit set; Tab stays 0 even when
    // held.
    const Case cases[] = {{VK_CONTROL, true, -128}, {VK_CONTROL, false, 0}, {VK_SHIFT, true, -128},
                          {VK_MENU, true, -128},    {VK_TAB, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        BYTE keys[256] = {};
        if (c.held) keys[c.key] = 0x80;
        ASSERT_TRUE(::SetKeyboardState(keys));
        EXPECT_EQ(platform::toolkit::GetKeyState(c.key), c.expected);
    }
    // Clears the state set by the last case so later tests see no held keys.
    BYTE none[256] = {};
    ::SetKeyboardState(none);
}

}  // namespace
