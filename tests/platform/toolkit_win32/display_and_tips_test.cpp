// The parts of the Windows backend the terminal window needs beyond the
// system's plain controls: a drop-down list's entry tips (kept with their
// entries, shown for the selected entry over the closed box and for the
// entry under the mouse in the dropped list), the receive display made
// from a template beside them (its own tests: receive_display_test.cpp),
// the dialog font's base units and the captions' room. Run under Wine with
// a display.
#include "platform/toolkit/win32/window_core.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/toolkit/application.h"
#include "platform/toolkit/caption_fit.h"
#include "platform/toolkit/combo_box.h"
#include "platform/toolkit/dialog.h"
#include "platform/toolkit/dialog_units.h"
#include "platform/toolkit/receive_display.h"

namespace {

using namespace platform::toolkit;

constexpr int kList = 20;
constexpr int kDisplay = 21;
constexpr int kWide = 22;
constexpr int kNarrow = 23;

DialogTemplate PartsTemplate() {
    auto control = [](ControlKind kind, int id, const char* caption, int y, int cx, int cy) {
        ControlTemplate c;
        c.kind = kind;
        c.id = id;
        c.caption = caption;
        c.x = 5;
        c.y = y;
        c.cx = cx;
        c.cy = cy;
        c.style = WS_VISIBLE | WS_TABSTOP;
        return c;
    };
    DialogTemplate t;
    t.cx = 160;
    t.cy = 140;
    t.style = DS_CAPTION | DS_VISIBLE;
    ControlTemplate display = control(ControlKind::Custom, kDisplay, "", 22, 140, 50);
    display.className = kReceiveDisplayClass;
    display.style |= WS_VSCROLL | WS_BORDER;
    t.controls = {control(ControlKind::DropDownList, kList, "", 5, 100, 80), display,
                  control(ControlKind::AutoCheckBox, kWide, "自动换行", 80, 80, 10),
                  control(ControlKind::AutoCheckBox, kNarrow, "自动换行", 95, 30, 10)};
    return t;
}

class WinPartsTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterReceiveDisplayClass();
        ASSERT_TRUE(dialog.Create());
    }
    ComboBox& list() { return *dynamic_cast<ComboBox*>(dialog.GetDlgItem(kList)); }
    HWND hwnd(int id) { return dialog.GetDlgItem(id)->Core()->hwnd; }
    // The text the tooltip is given when it asks for tool's text, as it
    // asks the list with TTN_GETDISPINFO before it shows.
    std::wstring AskedTip(HWND tool) {
        NMTTDISPINFOW info{};
        info.hdr.hwndFrom = list().Core()->tipWindow;
        info.hdr.idFrom = reinterpret_cast<UINT_PTR>(tool);
        info.hdr.code = TTN_GETDISPINFOW;
        ::SendMessageW(hwnd(kList), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&info));
        return info.lpszText ? info.lpszText : L"(none)";
    }

    ToolkitSession session;
    Dialog dialog{PartsTemplate()};
};

TEST_F(WinPartsTest, EntryTipsStayWithTheirEntriesAndShowForTheSelectedAndTheHoveredEntry) {
    for (const char* port : {"COM1", "COM3", "COM7"}) list().AddString(port);
    list().SetItemTip(0, "/dev/ttyUSB0 串口");
    list().SetItemTip(2, "FT232R");
    list().SetItemTip(5, "out of range");
    EXPECT_EQ(list().GetItemTip(5), "");
    list().InsertString(1, "COM2");  // the tips move with their entries
    EXPECT_EQ(list().GetItemTip(0), "/dev/ttyUSB0 串口");
    EXPECT_EQ(list().GetItemTip(1), "");
    EXPECT_EQ(list().GetItemTip(3), "FT232R");
    list().DeleteString(0);
    EXPECT_EQ(list().GetItemTip(2), "FT232R");
    ASSERT_NE(list().Core()->tipWindow, nullptr);

    // Over the closed box: the selected entry's tip, none without one.
    list().SetCurSel(2);
    EXPECT_EQ(AskedTip(hwnd(kList)), L"FT232R");
    list().SetCurSel(0);
    EXPECT_EQ(AskedTip(hwnd(kList)), L"");

    // In the dropped list: the entry under the mouse.
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(::GetComboBoxInfo(hwnd(kList), &info));
    ::SendMessageW(hwnd(kList), CB_SHOWDROPDOWN, TRUE, 0);
    RECT entry{};
    ::SendMessageW(info.hwndList, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&entry));
    POINT at{(entry.left + entry.right) / 2, (entry.top + entry.bottom) / 2};
    ::ClientToScreen(info.hwndList, &at);
    POINT before{};
    ::GetCursorPos(&before);
    ASSERT_TRUE(::SetCursorPos(at.x, at.y));
    EXPECT_EQ(AskedTip(info.hwndList), L"FT232R");
    ::SetCursorPos(before.x, before.y);  // later tests' menus open where the mouse is
    ::SendMessageW(hwnd(kList), CB_SHOWDROPDOWN, FALSE, 0);

    list().ResetContent();
    EXPECT_EQ(list().GetItemTip(0), "");
}

TEST_F(WinPartsTest, TheDialogFontsUnitsAreThoseOfTheDialogManager) {
    EXPECT_EQ(MeasureBaseUnits("宋体", 9), dialog.GetBaseUnits());
    // The prefix maps 宋体 to a font it has; a face nobody maps is replaced.
    EXPECT_EQ(DialogFontFamily("宋体"), std::string(reinterpret_cast<const char*>(u8"宋体")));
    EXPECT_NE(DialogFontFamily("NoSuchFace"), "NoSuchFace");
    const CaptionFit wide = MeasureCaption(*dialog.GetDlgItem(kWide));
    EXPECT_GT(wide.needed.cx, 0);
    EXPECT_TRUE(wide.Fits());
    EXPECT_FALSE(MeasureCaption(*dialog.GetDlgItem(kNarrow)).Fits());
    EXPECT_TRUE(MeasureCaption(*dialog.GetDlgItem(kList)).Fits());  // no caption
}

}  // namespace
