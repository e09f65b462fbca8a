// The port's lock file seen from outside: another program's live lock, the
// lock going on Close and at the end of a program, and the lock a crashed
// program left behind taken over.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdio>

#include "port/com_port.h"
#include "tests/port/port_fixture.h"
#include "tests/support/child_process.h"

namespace {

std::string PidLine(pid_t pid) {
    char text[16];
    std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
    return text;
}

class PortLockTest : public PortTest {};

TEST_F(PortLockTest, OpenHoldsTheLockUntilClose) {
    auto& pty = bind(40);
    CComPort port;
    ASSERT_EQ(port.Open("COM40"), 1);
    EXPECT_EQ(FileContent(lockFileOf(pty)), PidLine(::getpid()));
    port.Close();
    EXPECT_EQ(FileContent(lockFileOf(pty)), std::nullopt);
}

TEST_F(PortLockTest, AnotherProgramsLiveLockRefusesThePort) {
    // A program that keeps to the lock-file convention only: it holds the
    // lock, not the device.
    auto& pty = bind(41);
    testing_support::ChildProcess other("/bin/sleep", {"60"});
    {
        std::FILE* lock = std::fopen(lockFileOf(pty).c_str(), "w");
        ASSERT_NE(lock, nullptr);
        std::fputs(PidLine(other.pid()).c_str(), lock);
        std::fclose(lock);
    }
    CComPort port;
    EXPECT_EQ(port.Open("COM41"), 0);
    EXPECT_EQ(port.GetError(), "当前串口已被占用!");
    EXPECT_EQ(FileContent(lockFileOf(pty)), PidLine(other.pid()));
}

TEST_F(PortLockTest, TheLockGoesWhenTheProgramEnds) {
    auto& pty = bind(42);
    testing_support::ChildProcess holder(PORT_HOLDER_PATH, {"COM42"});
    ASSERT_EQ(holder.readLine(), "opened") << holder.stderrText();
    EXPECT_EQ(FileContent(lockFileOf(pty)), PidLine(holder.pid()));
    holder.closeInput();  // it returns from main; g_comPort closes at exit
    EXPECT_EQ(holder.waitExit(), 0) << holder.stderrText();
    EXPECT_EQ(FileContent(lockFileOf(pty)), std::nullopt);
}

TEST_F(PortLockTest, TheLockOfACrashedProgramIsTakenOver) {
    auto& pty = bind(43);
    // A pseudo-terminal, unlike a serial port, stays exclusive after its
    // holder dies while the master is open; this descriptor, opened first,
    // lifts that afterwards.
    const int view = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(view, 0);
    pid_t crashed = 0;
    {
        testing_support::ChildProcess holder(PORT_HOLDER_PATH, {"COM43"});
        ASSERT_EQ(holder.readLine(), "opened") << holder.stderrText();
        crashed = holder.pid();
        holder.sendSignal(SIGKILL);
        ASSERT_TRUE(holder.waitEnded());
    }
    EXPECT_EQ(FileContent(lockFileOf(pty)), PidLine(crashed));
    ::ioctl(view, TIOCNXCL);
    ::close(view);

    CComPort port;
    ASSERT_EQ(port.Open("COM43"), 1) << port.GetError();
    EXPECT_EQ(FileContent(lockFileOf(pty)), PidLine(::getpid()));
    port.Close();
    EXPECT_EQ(FileContent(lockFileOf(pty)), std::nullopt);
}

}  // namespace
