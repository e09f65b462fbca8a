// The dialogs Qt draws itself speak the window's language: the save dialog
// the terminal opens reads in Simplified Chinese whatever the locale (this
// test also runs under a French locale and under one Qt has no catalogue
// for).
#include <algorithm>

#include "platform/toolkit/modal_seam.h"
#include "platform/toolkit/testing/test_driver.h"
#include "resources/resource.h"
#include "tests/terminal/terminal_fixture.h"

namespace {

namespace tk = platform::toolkit;
namespace drive = platform::toolkit::testing;

bool Holds(const std::vector<std::string>& texts, const std::string& wanted) {
    return std::find(texts.begin(), texts.end(), wanted) != texts.end();
}

bool StartsOne(const std::vector<std::string>& texts, const std::string& prefix) {
    return std::any_of(texts.begin(), texts.end(),
                       [&](const std::string& t) { return t.rfind(prefix, 0) == 0; });
}

class QtDialogsTest : public TerminalTest {
protected:
    void TearDown() override {
        tk::modal_seam::EnableTestMode(true);
        TerminalTest::TearDown();
    }
};

TEST_F(QtDialogsTest, TheSaveDialogReadsInChinese) {
    start();
    const std::uint8_t received[] = {0x31, 0x32};
    dlg_->TakeReceivedBytes(received, 2, 0);
    tk::modal_seam::EnableTestMode(false);
    std::vector<std::string> buttons, labels;
    std::string title;
    drive::WhenModalShown([&] {
        title = drive::ModalTitle();
        buttons = drive::ModalButtonTexts();
        labels = drive::ModalLabelTexts();
        drive::PressKey(tk::VK_ESCAPE);
    });
    drive::Click(*dlg_, IDC_SAVE_WINDOW);

    EXPECT_EQ(title, "保存窗口");
    EXPECT_TRUE(Holds(buttons, "保存")) << ::testing::PrintToString(buttons);
    EXPECT_TRUE(Holds(buttons, "取消")) << ::testing::PrintToString(buttons);
    EXPECT_FALSE(Holds(buttons, "Save") || Holds(buttons, "Cancel"));
    EXPECT_TRUE(StartsOne(labels, "文件名")) << ::testing::PrintToString(labels);
    EXPECT_TRUE(StartsOne(labels, "文件类型")) << ::testing::PrintToString(labels);
}

}  // namespace
