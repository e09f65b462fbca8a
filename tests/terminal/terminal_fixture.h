// The terminal window under test: real widgets on the offscreen platform,
// pseudo-terminals bound as COM ports in a private device tree, and message
// boxes answered by the toolkit's test seam.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "platform/toolkit/application.h"
#include "terminal/terminal_dlg.h"
#include "tests/support/bound_ports.h"
#include "tests/support/temp_dir.h"

class TerminalTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // A pty bound as COMn before the window starts.
    testing_support::PtyPair& bind(int number) { return ports_->bind(number); }
    // Makes and shows the window (its start-up runs).
    CTerminalDlg& start();
    // Destroys the window as its close does, then closes the port as the
    // process exit does.
    void stop();

    // A pty bound as COM9, the window started on it (the port open) and
    // its watcher running.
    testing_support::PtyPair& openDevice();
    // Lets a freshly opened port's watcher start.
    void settle();
    // The device writes `bytes` as fast as the port takes them (again 1 ms
    // after finding it full) while the window serves; true once the window
    // has received them all (within 10 minutes).
    bool floodUntilReceived(testing_support::PtyPair& device, const std::string& bytes);
    std::string pane(int index) const;
    std::string text(int id) const;
    std::vector<std::string> boxTexts() const;

    static testing_support::PrivateDeviceRoots* roots_;
    static platform::toolkit::ToolkitSession* session_;
    std::unique_ptr<testing_support::BoundPorts> ports_;
    // Each test runs in a working directory of its own, where the window
    // keeps its settings file.
    std::unique_ptr<testing_support::TempDir> workDir_;
    std::string previousWorkDir_;
    std::unique_ptr<CTerminalDlg> dlg_;
};
