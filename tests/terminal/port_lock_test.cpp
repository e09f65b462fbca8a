// The port's lock file across the window's life: held while the window has
// the port open, gone after the window's teardown and the port's close at
// exit.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "port/com_port.h"
#include "tests/terminal/terminal_fixture.h"

namespace {

TEST_F(TerminalTest, NoLockFileIsLeftAfterTheWindowsTeardown) {
    auto& pty = bind(3);
    const std::string lockFile =
        roots_->lockDir() + "/LCK.." + std::filesystem::path(pty.slavePath()).filename().string();
    start();
    ASSERT_EQ(g_comPort.IsOpen(), 1);
    std::ifstream lock(lockFile);
    int owner = 0;
    lock >> owner;
    EXPECT_EQ(owner, ::getpid());

    stop();
    EXPECT_FALSE(std::filesystem::exists(lockFile));
}

}  // namespace
