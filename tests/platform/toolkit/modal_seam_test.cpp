// Message boxes and file dialogs: the test seam's answers and records, and
// one real message box answered on screen.
#include "platform/toolkit/file_dialog.h"
#include "platform/toolkit/message_box.h"
#include "tests/platform/toolkit/toolkit_fixture.h"

namespace toolkit_test {
namespace {

namespace drive = platform::toolkit::testing;

// Each test starts and ends with modal boxes in test mode, so a test that turns test mode off, as
// the real-box test does, leaves no real boxes showing for the tests after it.
class ModalSeam : public ::testing::Test {
protected:
    void SetUp() override { modal_seam::EnableTestMode(true); }
    void TearDown() override { modal_seam::EnableTestMode(true); }
};

TEST_F(ModalSeam, BoxesTakeQueuedAnswersThenTheDefaultAndAreRecorded) {
    // The application is made first because a box given only its text takes the application's
    // title as its caption, as the last record shows.
    Application app("终端");
    modal_seam::QueueBoxAnswer(IDCANCEL);
    EXPECT_EQ(MessageBox(nullptr, "\"确定\"确认清空发送区 \n\"取消\"仅复位发送计数", "清空发送区？",
                         MB_OKCANCEL | MB_ICONQUESTION),
              IDCANCEL);
    // The one queued answer went to the box before, so this box gets the default answer, which is
    // OK until SetDefaultBoxAnswer changes it.
    EXPECT_EQ(MessageBox(nullptr, "q", "c", MB_OKCANCEL | MB_ICONQUESTION), IDOK);
    modal_seam::SetDefaultBoxAnswer(IDCANCEL);
    EXPECT_EQ(MessageBox(nullptr, "q", "c", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(MessageBox("当前串口已被卸载！"), IDOK);  // one button: always OK

    // Every box is recorded in call order, whatever answer it got, so four calls give four
    // records; the last one, made from the text alone, gets MB_OK as its type.
    const auto boxes = modal_seam::Boxes();
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[0].caption, "清空发送区？");
    EXPECT_EQ(boxes[0].type, MB_OKCANCEL | MB_ICONQUESTION);
    EXPECT_EQ(boxes[3].text, "当前串口已被卸载！");
    EXPECT_EQ(boxes[3].caption, "终端");  // the application's title
    EXPECT_EQ(boxes[3].type, MB_OK);
}

TEST_F(ModalSeam, FileDialogsTakeQueuedPathsAndRecordWhatTheyAsked) {
    modal_seam::QueueFileAnswer("/tmp/接收/数据.txt");
    FileDialog save(false, "txt", "", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                    "文本文件 (*.txt)|*.txt|所有文件 (*.*)|*.*||");
    save.SetTitle("保存接收窗口");
    // The queued path answers this dialog with IDOK, and GetFileName gives only the part after the
    // last slash.
    ASSERT_EQ(save.DoModal(), IDOK);
    EXPECT_EQ(save.GetPathName(), "/tmp/接收/数据.txt");
    EXPECT_EQ(save.GetFileName(), "数据.txt");

    FileDialog open(true);
    EXPECT_EQ(open.DoModal(), IDCANCEL);  // empty queue: cancelled
    EXPECT_EQ(open.GetPathName(), "");

    const auto dialogs = modal_seam::FileDialogs();
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_FALSE(dialogs[0].open);
    EXPECT_EQ(dialogs[0].title, "保存接收窗口");
    EXPECT_EQ(dialogs[0].filter, "文本文件 (*.txt)|*.txt|所有文件 (*.*)|*.*||");
    EXPECT_EQ(dialogs[0].defaultExt, "txt");
    EXPECT_TRUE(dialogs[1].open);
}

TEST_F(ModalSeam, ARealBoxIsModalAndGivesTheButtonPressed) {
    // With test mode off the box is shown on screen, and the driver presses the named button of
    // the next box that appears.
    modal_seam::EnableTestMode(false);
    drive::AnswerNextRealBox(IDCANCEL);
    EXPECT_EQ(MessageBox(nullptr, "真的吗？", "问", MB_OKCANCEL | MB_ICONQUESTION), IDCANCEL);
    drive::AnswerNextRealBox(IDOK);
    EXPECT_EQ(MessageBox("好"), IDOK);
}

}  // namespace
}  // namespace toolkit_test
