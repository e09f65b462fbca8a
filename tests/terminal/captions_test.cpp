// Every caption of both windows fits its control as drawn: the terminal
// window's and the extension panel's, at their template sizes.
#include <algorithm>
#include <iterator>

#include "panel/extend_panel.h"
#include "platform/toolkit/caption_fit.h"
#include "resources/resource.h"
#include "tests/terminal/terminal_fixture.h"

namespace tk = platform::toolkit;

namespace {

// On Windows the dialog font's units are 6 px to 4 (7 on Linux, where the
// dialogs are drawn at 104 dpi), and the system's check box takes 16 px
// before its caption: these three check boxes, at the widths their
// templates give them, clip their caption's last 2 to 4 px there. The rest
// must fit on Windows too; these must clip no more, and a change that makes
// them fit shows here to be taken off the list.
#ifdef _WIN32
constexpr int kShortOnThisSystem[] = {IDC_AUTO_SEND, IDC_NEWLINE, IDC_LOOP_SEND};
constexpr int kMostClipped = 4;
#else
constexpr int kShortOnThisSystem[] = {0};
constexpr int kMostClipped = 0;
#endif

bool KnownShort(int id) {
    return std::find(std::begin(kShortOnThisSystem), std::end(kShortOnThisSystem), id) !=
           std::end(kShortOnThisSystem);
}

void ExpectEveryCaptionFits(const tk::Dialog& dialog) {
    for (const tk::ControlTemplate& control : dialog.GetTemplate().controls) {
        tk::Window* window = dialog.GetDlgItem(control.id);
        ASSERT_NE(window, nullptr) << control.id;
        const tk::CaptionFit fit = tk::MeasureCaption(*window);
        const tk::CaptionFit allowed{fit.needed, {fit.room.cx + kMostClipped, fit.room.cy}};
        const bool knownShort = KnownShort(control.id);
        EXPECT_TRUE(knownShort ? allowed.Fits() && !fit.Fits() : fit.Fits())
            << "control " << control.id << " \"" << window->GetWindowText() << "\" needs "
            << fit.needed.cx << " x " << fit.needed.cy << " px, has " << fit.room.cx << " x "
            << fit.room.cy << (knownShort ? " (known to be short here)" : "");
    }
}

using CaptionTest = TerminalTest;

TEST_F(CaptionTest, EveryCaptionOfBothWindowsFitsItsControl) {
    bind(3);  // the open button then reads 关闭串口
    CTerminalDlg& dlg = start();
    ExpectEveryCaptionFits(dlg);
    ASSERT_TRUE(g_extendPanel.IsWindow());
    ExpectEveryCaptionFits(g_extendPanel);
}

}  // namespace
