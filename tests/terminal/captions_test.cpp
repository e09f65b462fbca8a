// Every caption of both windows fits its control as drawn: the terminal
// window's and the extension panel's, at their template sizes.
#include "panel/extend_panel.h"
#include "platform/toolkit/caption_fit.h"
#include "tests/terminal/terminal_fixture.h"

namespace tk = platform::toolkit;

namespace {

void ExpectEveryCaptionFits(const tk::Dialog& dialog) {
    for (const tk::ControlTemplate& control : dialog.GetTemplate().controls) {
        tk::Window* window = dialog.GetDlgItem(control.id);
        ASSERT_NE(window, nullptr) << control.id;
        const tk::CaptionFit fit = tk::MeasureCaption(*window);
        EXPECT_TRUE(fit.Fits()) << "control " << control.id << " \"" << window->GetWindowText()
                                << "\" needs " << fit.needed.cx << " x " << fit.needed.cy
                                << " px, has " << fit.room.cx << " x " << fit.room.cy;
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
