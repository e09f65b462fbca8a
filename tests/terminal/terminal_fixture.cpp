#include "tests/terminal/terminal_fixture.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/toolkit/modal_seam.h"
#include "platform/toolkit/testing/test_driver.h"
#include "platform/toolkit/worker_thread.h"
#include "port/com_port.h"
#include "terminal/globals.h"
#include "terminal/terminal_app.h"

namespace tk = platform::toolkit;

testing_support::PrivateDeviceRoots* TerminalTest::roots_ = nullptr;
tk::ToolkitSession* TerminalTest::session_ = nullptr;

void TerminalTest::SetUpTestSuite() {
    roots_ = new testing_support::PrivateDeviceRoots();
    session_ = new tk::ToolkitSession();
}

void TerminalTest::TearDownTestSuite() {
    delete session_;
    session_ = nullptr;
    delete roots_;
    roots_ = nullptr;
}

void TerminalTest::SetUp() {
    previousWorkDir_ = std::filesystem::current_path().string();
    workDir_ = std::make_unique<testing_support::TempDir>();
    std::filesystem::current_path(workDir_->path());
    ports_ = std::make_unique<testing_support::BoundPorts>(*roots_);
    tk::modal_seam::EnableTestMode(true);
    g_comPort.m_nRxTotal = 0;
    g_comPort.m_nTxTotal = 0;
}

void TerminalTest::TearDown() {
    tk::testing::ForgetModalSteps();
    stop();
    g_comPort.m_onWriteStart = nullptr;  // the senders have ended with the window
    tk::FailNextThreadCreations(0);      // a failure a test queued and never used
    ports_.reset();
    // A simulator a test started is killed at its end and leaves its binding
    // behind; once a later test's pseudo-terminal takes that terminal's
    // number, the stale binding would list a port the later test never made.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(roots_->bindingsDir(), ignored))
        std::filesystem::remove(entry.path(), ignored);
    std::filesystem::current_path(previousWorkDir_);
    workDir_.reset();
}

CTerminalDlg& TerminalTest::start() {
    // Each window's teardown frees the receive buffer that the process
    // allocates once; every window of the suite gets its own.
    if (g_pRxBuffer == nullptr) g_pRxBuffer = new std::uint8_t[kRxBufferSize]();
    dlg_ = std::make_unique<CTerminalDlg>();
    theApp.SetMainWnd(dlg_.get());
    InstallMainWindowPost();
    EXPECT_TRUE(dlg_->Create(nullptr));
    tk::testing::ProcessEvents();
    return *dlg_;
}

void TerminalTest::stop() {
    if (dlg_) {
        // Destroyed as the main window, as the application's close does: the
        // toolkit then stops serving worker requests during the teardown.
        dlg_->DestroyWindow();
        theApp.SetMainWnd(nullptr);
        tk::testing::ProcessEvents();
        dlg_.reset();
    }
    g_comPort.Close();
}

testing_support::PtyPair& TerminalTest::openDevice() {
    auto& device = bind(9);
    start();
    EXPECT_EQ(g_comPort.IsOpen(), 1);
    settle();
    return device;
}

bool TerminalTest::floodUntilReceived(testing_support::PtyPair& device, const std::string& bytes) {
    std::atomic<bool> done{false}, stop{false};
    std::thread writer([&] {
        for (std::size_t at = 0; at < bytes.size() && !stop;) {
            const std::size_t n = device.writeSome(bytes.data() + at, bytes.size() - at);
            if (n > 0)
                at += n;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        done = true;
    });
    const bool all = tk::testing::ProcessEventsUntil(
        [&] { return done && g_comPort.m_nRxTotal >= bytes.size(); }, 600000);
    stop = true;  // a window that stopped taking bytes must not hold the writer
    writer.join();
    return all;
}

void TerminalTest::settle() {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    tk::testing::ProcessEventsUntil([&] { return std::chrono::steady_clock::now() > until; }, 100);
}

std::string TerminalTest::pane(int index) const { return g_statusBar.GetText(index); }

std::string TerminalTest::text(int id) const { return dlg_->GetDlgItemText(id); }

std::vector<std::string> TerminalTest::boxTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : tk::modal_seam::Boxes()) texts.push_back(box.text);
    return texts;
}
