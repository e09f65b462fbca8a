// Logging to a file: the writer on its own (the disk reached within a
// second, a failed write), the log in the window from the display's menu,
// and a flood from a device logged byte for byte.
#include "terminal/rx_log.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

#include "panel/extend_panel.h"
#include "platform/timer/timer_service.h"
#include "platform/toolkit/modal_seam.h"
#include "platform/toolkit/testing/test_driver.h"
#include "port/com_port.h"
#include "resources/resource.h"
#include "settings/extras_file.h"
#include "terminal/globals.h"
#include "terminal/receive_extras.h"
#include "tests/terminal/terminal_fixture.h"

namespace {

namespace tk = platform::toolkit;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

std::string RandomBytes(std::size_t n, unsigned seed) {
    std::string bytes(n, '\0');
    std::mt19937 random(seed);
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

// Windows has no size limit on the files one process writes: the failing
// disk, and so the failed writes, are played on Linux only.
#ifndef _WIN32
// The size limit of the files this process writes, for the failing disk:
// a write past it fails with EFBIG (SIGXFSZ ignored), as a full disk fails
// with ENOSPC. Given back at the end of the scope.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit old_{};
    sighandler_t oldHandler_ = SIG_DFL;
};
#endif

TEST(RxLogWriter, BytesReachTheFileWithinASecondAndAtStop) {
    testing_support::TempDir dir;
    const std::string path = dir.file("a.log");
    auto log = RxLog::Start({path}, {});
    ASSERT_TRUE(log.ok()) << log.status().message();
    const std::string first = RandomBytes(1000, 1);
    for (std::size_t at = 0; at < first.size(); at += 100)
        log.value()->Append(first.data() + at, 100);
    // No stop, no more bytes: the writer writes them on its own.
    EXPECT_TRUE(WaitFor([&] { return ReadFile(path).size() == first.size(); }, 3000ms));
    EXPECT_EQ(ReadFile(path), first);
    const std::string more = RandomBytes(3 * RxLog::kWriteAtBytes + 7, 2);
    log.value()->Append(more.data(), more.size());
    ASSERT_TRUE(log.value()->Stop().ok());
    EXPECT_TRUE(ReadFile(path) == first + more);
    EXPECT_EQ(log.value()->Written(), first.size() + more.size());

    // A file that cannot be made: the system's reason.
    auto refused = RxLog::Start({dir.file("no-such-folder/a.log")}, {});
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.status().message().find("a.log"), std::string::npos);
}

#ifndef _WIN32
TEST(RxLogWriter, AFailedWriteKeepsWhatWasWrittenAndTellsOnce) {
    testing_support::TempDir dir;
    const std::string path = dir.file("full.log");
    constexpr std::size_t kRoom = 64 * 1024;
    const std::string sent = RandomBytes(3 * kRoom, 3);
    std::atomic<int> notices{0};
    {
        FileSizeLimit limit(kRoom);
        auto log = RxLog::Start({path}, [&] { ++notices; });
        ASSERT_TRUE(log.ok());
        for (std::size_t at = 0; at < sent.size(); at += 4096) {
            log.value()->Append(sent.data() + at, 4096);
            std::this_thread::sleep_for(1ms);
        }
        ASSERT_TRUE(WaitFor([&] { return notices > 0; }, 5000ms));
        log.value()->Append(sent.data(), 10);  // dropped: the log has ended
        const platform::Status stopped = log.value()->Stop();
        EXPECT_FALSE(stopped.ok());
        EXPECT_NE(stopped.message().find("full.log"), std::string::npos) << stopped.message();
    }
    EXPECT_EQ(notices, 1);
    EXPECT_TRUE(ReadFile(path) == sent.substr(0, kRoom)) << ReadFile(path).size();
}
#endif

class LogTest : public TerminalTest {
protected:
    void feed(const Bytes& bytes, std::uint32_t quietMs = 0) {
        dlg_->TakeReceivedBytes(bytes.data(), static_cast<std::uint32_t>(bytes.size()), quietMs);
    }
    // Right-click on the display, then the log's submenu, then entry.
    void logMenu(const std::string& entry) {
        tk::testing::WhenMenuShown([] { tk::testing::ClickMenuEntry("记录到文件"); });
        tk::testing::WhenMenuShown([&] {
            entries_ = tk::testing::ShownMenuEntries();
            tk::testing::ClickMenuEntry(entry);
        });
        tk::testing::RightClick(*dlg_, IDC_RECEIVE);
    }
    std::vector<tk::testing::ShownMenuEntry> entries_;
};

TEST_F(LogTest, StartedPausedAndStoppedFromTheDisplaysMenu) {
    testing_support::TempDir dir;
    const std::string path = dir.file("port.log");
    start();
    tk::modal_seam::ClearRecords();
    tk::modal_seam::QueueFileAnswer(path);
    logMenu("开始记录...");
    ASSERT_EQ(entries_.size(), 6u);
    EXPECT_FALSE(entries_[1].enabled);  // nothing to pause before a start
    EXPECT_TRUE(entries_[4].checked);   // the bytes as received, by default
    auto dialogs = tk::modal_seam::FileDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].title, "记录到文件");
    EXPECT_TRUE(std::regex_match(dialogs[0].fileName,
                                 std::regex(g_comPort.m_strPortName + "_\\d{8}_\\d{6}\\.log")))
        << dialogs[0].fileName;
    ASSERT_TRUE(dlg_->m_rxLog != nullptr);
    EXPECT_EQ(pane(kMessagePane), "正在记录: " + path);

    feed({0x41, 0x0A});
    logMenu("暂停记录");
    EXPECT_EQ(pane(kMessagePane), "记录已暂停: " + path);
    feed({0x42});  // not logged
    logMenu("继续记录");
    EXPECT_EQ(entries_[1].text, "继续记录");
    // The display's text from here on: stamps and breaks as shown.
    logMenu("记录显示的文本 (含时间戳)");
    tk::testing::Click(*dlg_, IDC_CLEAR_RECEIVE);  // a line starts: it gets a stamp
    dlg_->m_stampKind = StampKind::Clock;
    platform::holdLocalMsOfDay(3723004);
    feed({0x43});
    platform::releaseLocalMsOfDay();
    // Focus moves leave the log's file in the message pane.
    tk::testing::Focus(*dlg_, IDC_SEND_TEXT);
    tk::testing::Focus(*dlg_, IDC_RECEIVE);
    EXPECT_EQ(pane(kMessagePane), "正在记录: " + path);
    logMenu("停止记录");
    EXPECT_TRUE(dlg_->m_rxLog == nullptr);
    EXPECT_EQ(ReadFile(path), "A\n[01:02:03.004] 43 ");
    EXPECT_EQ(pane(kMessagePane), kIdleText);
    feed({0x44});
    EXPECT_EQ(ReadFile(path), "A\n[01:02:03.004] 43 ");

    // The folder and the kind are kept; the next start offers that folder.
    stop();
    const ExtrasValues kept = ReadExtrasFile(kExtrasFileName);
    EXPECT_EQ(kept.logText, 1);
    EXPECT_EQ(kept.logFolder, dir.path() + "/");
    start();
    tk::modal_seam::ClearRecords();
    tk::modal_seam::QueueFileAnswer(std::nullopt);
    logMenu("开始记录...");
    ASSERT_EQ(tk::modal_seam::FileDialogs().size(), 1u);
    EXPECT_EQ(tk::modal_seam::FileDialogs()[0].fileName.rfind(dir.path() + "/", 0), 0u);
    EXPECT_TRUE(dlg_->m_rxLog == nullptr);
    EXPECT_TRUE(entries_[5].checked);

    // Closing the window while a log runs: what came is in the file.
    const std::string atExit = dir.file("exit.log");
    tk::modal_seam::QueueFileAnswer(atExit);
    logMenu("开始记录...");
    logMenu("记录收到的原始字节");
    const std::string last = RandomBytes(100000, 6);
    feed(Bytes(last.begin(), last.end()));
    stop();
    EXPECT_TRUE(ReadFile(atExit) == last);
}

#ifndef _WIN32
TEST_F(LogTest, AFailedWriteStopsTheLogWithABoxAndReceivingGoesOn) {
    testing_support::TempDir dir;
    const std::string path = dir.file("full.log");
    start();
    tk::modal_seam::QueueFileAnswer(path);
    logMenu("开始记录...");
    ASSERT_TRUE(dlg_->m_rxLog != nullptr);
    const std::string sent = RandomBytes(256 * 1024, 4);
    {
        FileSizeLimit limit(64 * 1024);
        tk::modal_seam::ClearRecords();
        for (std::size_t at = 0; at < sent.size(); at += 4096)
            feed(Bytes(sent.begin() + static_cast<std::ptrdiff_t>(at),
                       sent.begin() + static_cast<std::ptrdiff_t>(at + 4096)));
        ASSERT_TRUE(tk::testing::ProcessEventsUntil([&] { return !boxTexts().empty(); }, 10000));
    }
    const std::string box = boxTexts()[0];
    EXPECT_EQ(box.rfind("写入记录文件失败, 记录已停止。\n文件: " + path + "\n原因: ", 0), 0u)
        << box;
    EXPECT_TRUE(dlg_->m_rxLog == nullptr);
    EXPECT_EQ(pane(kMessagePane), kIdleText);
    EXPECT_TRUE(ReadFile(path) == sent.substr(0, 64 * 1024));
    const tk::TextPos shownBefore = dlg_->m_editReceive.GetTextLength();
    feed({0x41});
    EXPECT_EQ(dlg_->m_editReceive.GetTextLength(), shownBefore + 3);
    EXPECT_EQ(dlg_->m_rxStore->Received(), static_cast<RxStore::Pos>(sent.size() + 1));
}
#endif

// A device that floods the port (writing again 1 ms after finding it full)
// while the window logs: the file is the bytes sent, in order.
TEST_F(LogTest, AFloodFromTheDeviceIsLoggedByteForByte) {
    const std::size_t total = E2E_FULL_SPEED_BYTES;
    testing_support::TempDir dir;
    const std::string path = dir.file("flood.log");
    auto& device = bind(19);
    start();
    ASSERT_EQ(g_comPort.IsOpen(), 1);
    settle();
    tk::modal_seam::QueueFileAnswer(path);
    logMenu("开始记录...");
    ASSERT_TRUE(dlg_->m_rxLog != nullptr);
    const std::string sent = RandomBytes(total, 5);
    ASSERT_TRUE(floodUntilReceived(device, sent)) << g_comPort.m_nRxTotal << " of " << total;
    logMenu("停止记录");
    EXPECT_EQ(g_comPort.m_nRxTotal, total);
    const std::string logged = ReadFile(path);
    ASSERT_EQ(logged.size(), total);
    EXPECT_TRUE(logged == sent) << "the log differs from the bytes sent";
}

}  // namespace
