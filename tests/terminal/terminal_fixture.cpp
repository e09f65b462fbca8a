#include "tests/terminal/terminal_fixture.h"

#include <cstdlib>
#include <filesystem>

#include "platform/toolkit/modal_seam.h"
#include "platform/toolkit/testing/test_driver.h"
#include "port/com_port.h"
#include "terminal/globals.h"
#include "terminal/terminal_app.h"

namespace tk = platform::toolkit;

testing_support::TempDir* TerminalTest::root_ = nullptr;
tk::ToolkitSession* TerminalTest::session_ = nullptr;

void TerminalTest::SetUpTestSuite() {
    root_ = new testing_support::TempDir();
    root_->mkdir("sys/class/tty");
    root_->mkdir("dev");
    root_->mkdir("ports");
    ::setenv("TELVARINDO_SYSFS", root_->file("sys").c_str(), 1);
    ::setenv("TELVARINDO_DEV", root_->file("dev").c_str(), 1);
    ::setenv("TELVARINDO_PORTS", root_->file("ports").c_str(), 1);
    session_ = new tk::ToolkitSession();
}

void TerminalTest::TearDownTestSuite() {
    delete session_;
    session_ = nullptr;
    delete root_;
    root_ = nullptr;
}

void TerminalTest::SetUp() {
    tk::modal_seam::EnableTestMode(true);
    g_comPort.m_nRxTotal = 0;
    g_comPort.m_nTxTotal = 0;
}

void TerminalTest::TearDown() {
    stop();
    for (auto& [number, pty] : ptys_) {
        std::error_code ignored;
        std::filesystem::remove(root_->file("ports/com" + std::to_string(number)), ignored);
    }
    ptys_.clear();
}

testing_support::PtyPair& TerminalTest::bind(int number) {
    auto pty = std::make_unique<testing_support::PtyPair>();
    root_->symlink(pty->slavePath(), "ports/com" + std::to_string(number));
    auto& ref = *pty;
    ptys_[number] = std::move(pty);
    return ref;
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
        theApp.SetMainWnd(nullptr);
        dlg_->DestroyWindow();
        tk::testing::ProcessEvents();
        dlg_.reset();
    }
    g_comPort.Close();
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
