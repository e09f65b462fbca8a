// File send on a pseudo-terminal with the simulator recording: passes and
// progress, empty and unopenable files, the port closed or switched during a
// send, a file that shrinks, the dialog, and the end at teardown.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <random>

#include "panel/extend_panel.h"
#include "panel/file_send.h"
#include "platform/toolkit/modal_seam.h"
#include "platform/toolkit/testing/test_driver.h"
#include "platform/toolkit/worker_thread.h"
#include "port/com_port.h"
#include "resources/resource.h"
#include "terminal/globals.h"
#include "tests/support/sim_process.h"
#include "tests/terminal/terminal_fixture.h"

namespace {

namespace tk = platform::toolkit;
using namespace std::chrono_literals;

std::string RandomBytes(std::size_t size, unsigned seed = 7) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    return bytes;
}

std::vector<std::string> Progress(std::uint64_t size, std::uint64_t chunk) {
    const std::uint64_t whole = size / chunk;
    std::vector<std::string> texts;
    for (std::uint64_t j = 0; j <= whole; ++j)
        texts.push_back(whole == 0 ? "" : "文件发送中" + std::to_string(100 * j / whole) + "%");
    return texts;
}

class FileSendTest : public TerminalTest {
protected:
    void TearDown() override {
        g_extendPanel.m_onFileSendPane = nullptr;
        TerminalTest::TearDown();
        sim_.reset();
    }
    // The simulator as COM9, recording, then the window on it at the baud of
    // the list entry given.
    void startOn(int baudIndex, std::vector<std::string> extra = {}) {
        record_ = files_.file("record.bin");
        std::vector<std::string> args{"--com", "9", "--record", record_};
        args.insert(args.end(), extra.begin(), extra.end());
        // One device as COM9 at a time. A killed simulator leaves its binding
        // behind, and the kernel may hand its pseudo-terminal's number to
        // another test's device before the new simulator looks: the stale
        // binding would then name a present device, which the simulator
        // rightly refuses to replace.
        sim_.reset();
        std::filesystem::remove(roots_->bindingsDir() + "/com9");
        sim_ = std::make_unique<testing_support::SimProcess>(args, roots_->bindingsDir());
        ASSERT_NE(sim_->readLine(std::chrono::seconds(30)), "") << sim_->stderrText();
        start();
        ASSERT_EQ(g_comPort.IsOpen(), 1);
        tk::testing::ChooseComboItem(*dlg_, IDC_BAUD, baudIndex);
        settle();
        g_extendPanel.m_onFileSendPane = [this](const std::string& text) { panes_.push_back(text); };
    }
    std::string writeFile(const std::string& name, const std::string& bytes) {
        const std::string path = files_.file(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    void clickSend(const std::string& path) {
        g_extendPanel.SetDlgItemText(IDC_FILE_PATH, path);
        tk::testing::Click(g_extendPanel, IDC_SEND_FILE);
    }
    bool buttonEnabled() const {
        const platform::toolkit::Window* button = g_extendPanel.GetDlgItem(IDC_SEND_FILE);
        return button && button->IsWindowEnabled();
    }
    bool waitIdle(int timeoutMs = 20000) {
        return tk::testing::ProcessEventsUntil(
            [&] { return g_extendPanel.m_pFileThread == nullptr && buttonEnabled(); }, timeoutMs);
    }
    std::string recorded(std::size_t expected) {
        tk::testing::ProcessEventsUntil(
            [&] { return testing_support::readFile(record_).size() >= expected; }, 5000);
        return testing_support::readFile(record_);
    }

    testing_support::TempDir files_;
    std::string record_;
    std::unique_ptr<testing_support::SimProcess> sim_;
    std::vector<std::string> panes_;
};

TEST_F(FileSendTest, PassesProgressAndBytesFollowTheChunkOfTheBaud) {
    struct Case {
        int baudIndex;
        std::uint32_t baud;
        std::size_t size;
    };
    // 26 passes of 39 bytes; W = 2 with an empty last pass; one pass with a
    // blank pane; 1-byte chunks at 110.
    const Case cases[] = {{6, 9600, 1000}, {6, 9600, 78}, {6, 9600, 10}, {0, 110, 5}};
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.baud) + " baud, " + std::to_string(c.size) + " bytes");
        if (!first) {
            stop();
            g_comPort.m_nTxTotal = 0;
        }
        first = false;
        startOn(c.baudIndex);
        panes_.clear();
        const std::string bytes = RandomBytes(c.size);
        clickSend(writeFile("f" + std::to_string(c.size) + ".bin", bytes));
        EXPECT_FALSE(buttonEnabled());
        ASSERT_TRUE(waitIdle());
        std::vector<std::string> expected = Progress(c.size, FileSendChunk(c.baud));
        expected.push_back("文件发送完毕");
        EXPECT_EQ(panes_, expected);
        EXPECT_EQ(pane(kMessagePane), "文件发送完毕");
        EXPECT_EQ(g_comPort.m_nTxTotal, c.size);
        EXPECT_EQ(pane(kCounterPane), CounterPaneText());
        EXPECT_TRUE(recorded(c.size) == bytes) << "the device did not receive the file";
        EXPECT_TRUE(boxTexts().empty());
    }
}

TEST_F(FileSendTest, TheStartIsShownBeforeTheFirstChunkGoesOut) {
    startOn(6);
    // The sender waits at its first write until the start has been seen.
    std::promise<void> seen;
    std::shared_future<void> proceed = seen.get_future().share();
    g_comPort.m_onWriteStart = [proceed] { proceed.wait(); };
    clickSend(writeFile("f.bin", "0123456789"));
    EXPECT_EQ(pane(kMessagePane), "文件开始发送");
    EXPECT_FALSE(buttonEnabled());
    seen.set_value();
    ASSERT_TRUE(waitIdle());
    g_comPort.m_onWriteStart = nullptr;
    EXPECT_EQ(panes_, (std::vector<std::string>{"", "文件发送完毕"}));
}

// The port closed: the click starts nothing and says nothing; a thread that
// cannot be made: the message, and the button stays usable.
TEST_F(FileSendTest, AClosedPortOrNoThreadStartsNothing) {
    startOn(6);
    const std::string path = writeFile("f.bin", "abc");
    tk::testing::Click(*dlg_, IDC_OPEN);
    ASSERT_EQ(g_comPort.IsOpen(), 0);
    const std::string paneBefore = pane(kMessagePane);
    clickSend(path);
    EXPECT_TRUE(boxTexts().empty());
    EXPECT_EQ(g_extendPanel.m_pFileThread, nullptr);
    EXPECT_TRUE(buttonEnabled());
    EXPECT_EQ(pane(kMessagePane), paneBefore);

    tk::testing::Click(*dlg_, IDC_OPEN);
    ASSERT_EQ(g_comPort.IsOpen(), 1);
    tk::FailNextThreadCreations(1);
    clickSend(path);
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"文件发送线程建立失败!"});
    EXPECT_EQ(g_extendPanel.m_pFileThread, nullptr);
    EXPECT_TRUE(buttonEnabled());
    EXPECT_EQ(pane(kMessagePane), paneBefore);
    EXPECT_TRUE(panes_.empty());
    EXPECT_EQ(g_comPort.m_nTxTotal, 0u);

    clickSend(path);  // and with a thread it goes
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(panes_.back(), "文件发送完毕");
    EXPECT_TRUE(recorded(3) == "abc");
}

// The moment the end is shown, the button takes the next click: the sender
// is forgotten in the same step that enables the button.
TEST_F(FileSendTest, AClickTheMomentASendEndsStartsTheNext) {
    startOn(6);
    const std::string path = writeFile("f.bin", "abc");
    int clicked = 0;
    g_extendPanel.m_onFileSendPane = [&](const std::string& text) {
        panes_.push_back(text);
        if (text == "文件发送完毕" && clicked++ == 0) clickSend(path);
    };
    clickSend(path);
    ASSERT_TRUE(tk::testing::ProcessEventsUntil([&] { return clicked == 2; }, 10000));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(panes_, (std::vector<std::string>{"", "文件发送完毕", "", "文件发送完毕"}));
    EXPECT_EQ(g_comPort.m_nTxTotal, 6u);
}

TEST_F(FileSendTest, AnEmptyFileIsReportedAndSendsNothing) {
    startOn(6);
    clickSend(writeFile("empty.txt", ""));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"空文件!"});
    EXPECT_EQ(pane(kMessagePane), kIdleText);
    EXPECT_EQ(g_comPort.m_nTxTotal, 0u);
}

TEST_F(FileSendTest, APathThatIsNoReadableRegularFileIsReportedAndStartsNothing) {
    startOn(6);
    const std::string fifo = files_.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::vector<std::string> paths{"要发送的文件", files_.path(), fifo, "/dev/zero"};
    if (::geteuid() != 0) {  // root reads any file
        const std::string locked = writeFile("locked.bin", "abc");
        ::chmod(locked.c_str(), 0);
        paths.push_back(locked);
    }
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        tk::modal_seam::ClearRecords();
        clickSend(path);
        const std::vector<std::string> boxes = boxTexts();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].rfind("无法打开要发送的文件!\n原因: ", 0), 0u) << boxes[0];
        EXPECT_EQ(g_extendPanel.m_pFileThread, nullptr);
        EXPECT_TRUE(buttonEnabled());
    }
    EXPECT_EQ(g_comPort.m_nTxTotal, 0u);
}

TEST_F(FileSendTest, ThePortClosedMidSendInterruptsWithTheCountersAsSent) {
    startOn(0);  // 110 baud: a byte a pass, at least 5 ms each
    clickSend(writeFile("long.bin", RandomBytes(1000)));
    ASSERT_TRUE(tk::testing::ProcessEventsUntil([&] { return panes_.size() >= 5; }, 10000));
    tk::testing::Click(*dlg_, IDC_OPEN);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(panes_.back(), "文件发送中断");
    EXPECT_EQ(pane(kMessagePane), "文件发送中断");
    EXPECT_LT(g_comPort.m_nTxTotal, 1000u);
    EXPECT_EQ(pane(kCounterPane), CounterPaneText());
}

// A port closed and opened again between two looks at it may be another
// device: the rest of the file must not go there.
TEST_F(FileSendTest, APortOpenedAgainWithinOnePollInterrupts) {
    startOn(0);
    const std::string name = g_comPort.m_strPortName;
    g_extendPanel.m_onFileSendPane = [&](const std::string& text) {
        panes_.push_back(text);
        if (panes_.size() == 3) {
            g_comPort.Close();
            g_comPort.Open(name.c_str());
        }
    };
    clickSend(writeFile("long.bin", RandomBytes(1000)));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(panes_.back(), "文件发送中断");
    EXPECT_EQ(g_comPort.m_nTxTotal, 3u);
}

TEST_F(FileSendTest, AShrunkFileIsAReadFailureAndADeletedOneStillGoesWhole) {
    startOn(0);
    const std::string bytes = RandomBytes(200);
    const std::string shrinking = writeFile("shrinking.bin", bytes);
    clickSend(shrinking);
    ASSERT_TRUE(tk::testing::ProcessEventsUntil([&] { return panes_.size() >= 3; }, 10000));
    std::filesystem::resize_file(shrinking, 50);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(panes_.back(), "文件发送中断");
    const std::vector<std::string> boxes = boxTexts();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("读取文件失败, 文件发送中断!\n原因: ", 0), 0u) << boxes[0];
    EXPECT_EQ(g_comPort.m_nTxTotal, 50u);
    EXPECT_TRUE(recorded(50) == bytes.substr(0, 50));

    // The sender holds the file opened at the click: removing the name
    // changes nothing of what goes out.
    stop();
    g_comPort.m_nTxTotal = 0;
    tk::modal_seam::ClearRecords();
    panes_.clear();
    startOn(6);
    const std::string removed = writeFile("removed.bin", RandomBytes(400, 3));
    clickSend(removed);
    std::filesystem::remove(removed);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(panes_.back(), "文件发送完毕");
    EXPECT_TRUE(recorded(400) == RandomBytes(400, 3));
}

TEST_F(FileSendTest, ABaudChangeMidSendKeepsTheChunk) {
    startOn(6);
    const std::string bytes = RandomBytes(1000);
    clickSend(writeFile("f.bin", bytes));
    ASSERT_TRUE(tk::testing::ProcessEventsUntil([&] { return panes_.size() >= 2; }, 10000));
    tk::testing::ChooseComboItem(*dlg_, IDC_BAUD, 17);
    ASSERT_TRUE(waitIdle());
    std::vector<std::string> expected = Progress(1000, 39);
    expected.push_back("文件发送完毕");
    EXPECT_EQ(panes_, expected);
    EXPECT_TRUE(recorded(1000) == bytes);
}

TEST_F(FileSendTest, TheDialogFillsThePathAndCancelKeepsIt) {
    startOn(6);
    const std::string path = writeFile("chosen.bin", "xyz");
    tk::modal_seam::QueueFileAnswer(path);
    tk::testing::Click(g_extendPanel, IDC_CHOOSE_FILE);
    const auto dialogs = tk::modal_seam::FileDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_TRUE(dialogs[0].open);
    EXPECT_EQ(dialogs[0].title, "选择要发送的文件");
    EXPECT_EQ(dialogs[0].filter,
              "文本文档(*.txt)|*.txt|二进制文件(*.bin)|*.bin|所有文件(*.*)|*.*||");
    EXPECT_EQ(dialogs[0].defaultExt, "txt");
    EXPECT_EQ(g_extendPanel.GetDlgItemText(IDC_FILE_PATH), path);
    tk::modal_seam::QueueFileAnswer(std::nullopt);
    tk::testing::Click(g_extendPanel, IDC_CHOOSE_FILE);
    EXPECT_EQ(g_extendPanel.GetDlgItemText(IDC_FILE_PATH), path);
    tk::testing::Click(g_extendPanel, IDC_SEND_FILE);
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(recorded(3) == "xyz");
}

// A file whose name code page 936 cannot write, chosen in the real dialog
// by keyboard: the path edit shows what it can, and the file chosen goes
// out whole. The same path typed by hand cannot be opened, and says so.
TEST_F(FileSendTest, AFileNameOutsideTheCodePageGoesOutWhenChosenInTheDialog) {
    startOn(6);
    const std::string name = "\xED\x95\x9C\xEA\xB8\x80\xF0\x9F\x98\x80.bin";  // Korean, an emoji
    const std::string path = writeFile(name, "chosen bytes");
    tk::modal_seam::EnableTestMode(false);
    tk::testing::WhenModalShown([&] {
        tk::testing::TypeUtf8Text(path);
        tk::testing::PressKey(tk::VK_RETURN);
    });
    tk::testing::Click(g_extendPanel, IDC_CHOOSE_FILE);
    tk::modal_seam::EnableTestMode(true);
    const std::string shown = g_extendPanel.GetDlgItemText(IDC_FILE_PATH);
    EXPECT_NE(shown, path);
    EXPECT_EQ(shown.substr(0, shown.rfind('/')), path.substr(0, path.rfind('/')));
    tk::testing::Click(g_extendPanel, IDC_SEND_FILE);
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(boxTexts().empty());
    EXPECT_EQ(pane(kMessagePane), "文件发送完毕");
    EXPECT_TRUE(recorded(12) == "chosen bytes");

    // Edited by hand, the shown text is a path of its own, naming no file.
    g_comPort.m_nTxTotal = 0;
    clickSend(shown + "x");
    const std::vector<std::string> boxes = boxTexts();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("无法打开要发送的文件!\n原因: ", 0), 0u) << boxes[0];
    EXPECT_EQ(g_comPort.m_nTxTotal, 0u);
    EXPECT_TRUE(buttonEnabled());
}

// A device that sends keeps the watcher busy with arriving bytes, so its
// transmit-empty flag stays down: the sender must still go on as soon as the
// line is free, not after 150 ms every chunk.
TEST_F(FileSendTest, ADeviceThatTalksDoesNotSlowTheSendToTheWaitBound) {
    // One that answers each chunk, and one that talks all the time, so the
    // watcher always finds input waiting.
    const std::vector<std::vector<std::string>> devices{{"--echo"}, {"--generate", "50000"}};
    for (const auto& device : devices) {
        SCOPED_TRACE(device[0]);
        if (&device != &devices[0]) stop();
        startOn(17, device);  // 921600: chunks of 3687 bytes
        const std::size_t size = 3687 * 40;
        const auto started = std::chrono::steady_clock::now();
        clickSend(writeFile("sent.bin", RandomBytes(size)));
        ASSERT_TRUE(waitIdle(60000));
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(panes_.back(), "文件发送完毕");
        // 41 waits of the full bound would take over 6 s.
        EXPECT_LT(took, 3s);
    }
}

// Teardown releases a write blocked on a device that takes bytes slowly.
TEST_F(FileSendTest, TeardownEndsASendBlockedInItsWrite) {
    startOn(17, {"--drain", "2000"});
    clickSend(writeFile("big.bin", RandomBytes(1 << 20)));
    ASSERT_TRUE(tk::testing::ProcessEventsUntil(
        [&] { return g_comPort.m_nTxTotal > 0 && !panes_.empty(); }, 10000));
    const auto started = std::chrono::steady_clock::now();
    stop();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    EXPECT_FALSE(g_extendPanel.m_fileThreads.AnyRunning());
    EXPECT_EQ(g_extendPanel.m_pFileThread, nullptr);
}

}  // namespace
