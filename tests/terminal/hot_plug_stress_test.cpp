// A hundred pulls of the port in use, each in the middle of something:
// idle, receiving a flood, blocked in a manual write, auto-sending, with the
// save dialog open, or selected but closed. Every pull must bring its box
// within a second, leave the window answering, and leave nothing behind.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/toolkit/combo_box.h"
#include "platform/toolkit/modal_seam.h"
#include "platform/toolkit/testing/test_driver.h"
#include "port/com_port.h"
#include "resources/resource.h"
#include "terminal/globals.h"
#include "terminal/hot_plug.h"
#include "tests/terminal/terminal_fixture.h"

namespace {

namespace tk = platform::toolkit;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

enum class Activity { Idle, Flood, BlockedWrite, AutoSend, SaveDialog, Closed, kCount };

constexpr int kPulls = 100;
constexpr int kPulledPort = 9;
constexpr int kBoxWithinMs = 1000;

// A pull that hangs the window thread cannot be failed from it: this thread
// ends the run, naming the pull, when one takes far too long.
class Watchdog {
public:
    Watchdog()
        : thread_([this](std::stop_token stop) {
              int seen = -1;
              auto since = Clock::now();
              while (!stop.stop_requested()) {
                  std::this_thread::sleep_for(50ms);
                  if (progress_ != seen) {
                      seen = progress_;
                      since = Clock::now();
                  } else if (Clock::now() - since > 20s) {
                      std::fprintf(stderr, "pull %d hangs\n", seen);
                      std::abort();
                  }
              }
          }) {}
    void step(int pull) { progress_ = pull; }

private:
    std::atomic<int> progress_{0};
    std::jthread thread_;
};

int OpenFileDescriptors() {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count;
}

class HotPlugStressTest : public TerminalTest {
protected:
    void SetUp() override {
        TerminalTest::SetUp();
        bind(2);  // stays: the first entry, where the selection goes
        device_ = &bind(kPulledPort);
        start();
        tk::testing::Click(*dlg_, IDC_HEX_SEND);  // text mode
        dlg_->SetDlgItemText(IDC_AUTO_INTERVAL, "10");
        dlg_->m_editSend.SetWindowText("ping");
        useAgain();
        tk::modal_seam::EnableTestMode(false);
    }
    void TearDown() override {
        g_comPort.m_onWriteStart = nullptr;
        tk::modal_seam::EnableTestMode(true);
        TerminalTest::TearDown();
    }

    // The adapter pulled: the device hangs up and its node goes. Any thread.
    void pull() {
        pulledAt_ = Clock::now();
        device_->closeMaster();
        ports_->unbind(kPulledPort);
    }
    // Plugged in again, listed, chosen and opened.
    void useAgain() {
        if (pulledAt_.load() != Clock::time_point{}) {
            device_ = &bind(kPulledPort);
            PostDeviceNotice(dlg_->GetSafeHwnd(), platform::DeviceChange::Arrival);
            tk::testing::ProcessEvents();
        }
        ASSERT_EQ(dlg_->m_comboPort.GetCount(), 2);
        tk::testing::ChooseComboItem(*dlg_, IDC_PORT, 1);
        if (!g_comPort.IsOpen()) tk::testing::Click(*dlg_, IDC_OPEN);
        ASSERT_EQ(g_comPort.m_strPortName, "COM9");
        ASSERT_EQ(g_comPort.IsOpen(), 1);
    }
    // Answers the loss's box as a user would, noting when it came.
    void whenBoxShown() {
        tk::testing::WhenModalShown([this] {
            boxAfter_ = Clock::now() - pulledAt_.load();
            boxText_ = tk::testing::ModalText();
            tk::testing::PressKey(tk::VK_RETURN);
        });
    }

    void pullWhile(Activity activity);

    testing_support::PtyPair* device_ = nullptr;
    std::atomic<Clock::time_point> pulledAt_{};
    Clock::duration boxAfter_{};
    std::string boxText_;
};

void HotPlugStressTest::pullWhile(Activity activity) {
    switch (activity) {
        case Activity::Idle:
            whenBoxShown();
            pull();
            break;
        case Activity::Flood: {
            // The device sends as fast as it can, and is pulled mid-stream
            // by its own thread.
            whenBoxShown();
            g_comPort.m_nRxTotal = 0;
            std::thread device([this] {
                const std::string block(4096, 'F');
                // Until the window is taking the bytes in (its port's
                // watcher may still be starting), and a while on.
                auto until = Clock::now() + 5s;
                bool receiving = false;
                while (Clock::now() < until) {
                    [[maybe_unused]] ssize_t n =
                        ::write(device_->masterFd(), block.data(), block.size());
                    if (!receiving && g_comPort.m_nRxTotal > 0) {
                        receiving = true;
                        until = Clock::now() + 30ms;
                    }
                }
                pull();
            });
            tk::testing::ProcessEventsUntil([&] { return !boxText_.empty(); }, 5000);
            device.join();
            EXPECT_GT(g_comPort.m_nRxTotal, 0u);
            break;
        }
        case Activity::BlockedWrite: {
            // Far more than the pseudo-terminal holds, and nobody reads: the
            // write blocks the window thread until the pull releases it.
            std::string text;
            for (int line = 0; line < 3000; ++line) text += std::string(98, 'w') + "\r\n";
            dlg_->m_editSend.SetWindowText(text);
            std::atomic<bool> writing{false};
            g_comPort.m_onWriteStart = [&] { writing = true; };
            std::thread device([&] {
                while (!writing) std::this_thread::sleep_for(1ms);
                std::this_thread::sleep_for(30ms);
                pull();
            });
            whenBoxShown();
            tk::testing::Click(*dlg_, IDC_SEND);
            EXPECT_GT(Clock::now(), pulledAt_.load());  // the pull released the write
            device.join();
            g_comPort.m_onWriteStart = nullptr;
            EXPECT_EQ(dlg_->GetDlgItemText(IDC_SEND), "发送");
            dlg_->m_editSend.SetWindowText("ping");
            break;
        }
        case Activity::AutoSend:
            tk::testing::Click(*dlg_, IDC_AUTO_SEND);
            tk::testing::RunEventLoopFor(30);
            whenBoxShown();
            pull();
            break;
        case Activity::SaveDialog:
            tk::testing::WhenModalShown([this] { pull(); });
            whenBoxShown();
            tk::testing::WhenModalShown([] { tk::testing::PressKey(tk::VK_ESCAPE); });
            tk::testing::Click(*dlg_, IDC_SAVE_WINDOW);
            break;
        case Activity::Closed:
            // No hang-up reaches a closed port: the device notice tells.
            tk::testing::Click(*dlg_, IDC_OPEN);
            whenBoxShown();
            pull();
            PostDeviceNotice(dlg_->GetSafeHwnd(), platform::DeviceChange::Removal);
            break;
        case Activity::kCount:
            break;
    }
    tk::testing::ProcessEventsUntil([&] { return !boxText_.empty(); }, 5000);
    if (activity == Activity::AutoSend) tk::testing::Click(*dlg_, IDC_AUTO_SEND);  // stops it
}

TEST_F(HotPlugStressTest, HundredPullsOfThePortInUse) {
    std::vector<double> boxMs;
    int fdBaseline = 0;
    Watchdog watchdog;
    const auto start = Clock::now();
    for (int n = 0; n < kPulls; ++n) {
        watchdog.step(n);
        const auto activity = static_cast<Activity>(n % static_cast<int>(Activity::kCount));
        SCOPED_TRACE("pull " + std::to_string(n) + ", activity " +
                     std::to_string(static_cast<int>(activity)));
        // Once each activity has run once, whatever the toolkit keeps open
        // for good is open.
        if (n == static_cast<int>(Activity::kCount)) fdBaseline = OpenFileDescriptors();
        boxText_.clear();
        pullWhile(activity);
        ASSERT_EQ(boxText_, "当前串口已被卸载！");
        boxMs.push_back(std::chrono::duration<double, std::milli>(boxAfter_).count());
        EXPECT_LT(boxMs.back(), kBoxWithinMs);
        EXPECT_EQ(g_comPort.IsOpen(), 0);
        EXPECT_EQ(g_comPort.m_strPortName, "COM2");
        EXPECT_EQ(dlg_->m_comboPort.GetCount(), 1);
        EXPECT_EQ(pane(kPortPane), " COM2 已关闭");
        useAgain();
        if (HasFatalFailure()) return;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_EQ(OpenFileDescriptors(), fdBaseline);
    std::sort(boxMs.begin(), boxMs.end());
    std::printf("%d pulls in %.1f s; box after the pull: median %.1f ms, max %.1f ms\n", kPulls,
                seconds, boxMs[boxMs.size() / 2], boxMs.back());
}

}  // namespace
