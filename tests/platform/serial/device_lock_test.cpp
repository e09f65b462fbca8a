// The UUCP lock file a device holds while it is open: its form, live owners,
// stale locks taken over, and devices that go without one.
#include <fcntl.h>
#include <grp.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include "platform/serial/uucp_lock_linux.h"
#include "tests/platform/serial/serial_test_helpers.h"
#include "tests/support/temp_dir.h"

namespace serial_test {
namespace {

namespace fs = std::filesystem;
using platform::SerialDevice;
using platform::uucp_lock::lockFileContent;
using platform::uucp_lock::lockFileOwner;

TEST(LockFileForm, ContentAndName) {
    // The pid is right-aligned in ten characters plus a newline, so 4242 gets six leading spaces
    // and 2147483647 fills all ten.
    EXPECT_EQ(lockFileContent(4242), "      4242\n");
    EXPECT_EQ(lockFileContent(2147483647), "2147483647\n");

    // A 4-byte native-endian pid, the binary lock form.
    const std::int32_t binaryPid = 777;
    std::string binary(sizeof binaryPid, '\0');
    std::memcpy(binary.data(), &binaryPid, sizeof binaryPid);
    // "4242" is also four bytes yet reads as text, so digit bytes are taken as text. Zero,
    // negative numbers, trailing letters, values beyond the pid range and two numbers all give no
    // owner.
    const std::pair<std::string, std::optional<pid_t>> owners[] = {
        {"      4242\n", 4242}, {"4242", 4242},    {" 17 \n", 17},        {binary, 777},
        {"", std::nullopt},     {"\n", std::nullopt}, {"0\n", std::nullopt}, {"-5\n", std::nullopt},
        {"12ab\n", std::nullopt}, {"99999999999\n", std::nullopt}, {"1 2\n", std::nullopt},
    };
    for (const auto& [content, owner] : owners) EXPECT_EQ(lockFileOwner(content), owner) << content;

    testing_support::TempDir dir;
    dir.write("dev/ttyUSB0", "");
    dir.symlink(dir.file("dev/ttyUSB0"), "by-id/usb-FTDI_FT232R-if00-port0");
    using platform::uucp_lock::lockFileName;
    // Symlinks are resolved first, so the by-id link names the same lock as the device.
    EXPECT_EQ(lockFileName(dir.file("dev/ttyUSB0")), "LCK..ttyUSB0");
    EXPECT_EQ(lockFileName(dir.file("by-id/usb-FTDI_FT232R-if00-port0")), "LCK..ttyUSB0");
    // Only the last path component is used: /dev/pts/7 gives "LCK..7". The root path "/" has none
    // and gives "".
    EXPECT_EQ(lockFileName("/dev/pts/7"), "LCK..7");
    EXPECT_EQ(lockFileName("/"), "");
}

// Sets an environment variable for the test's lifetime.
class ScopedEnv {
public:
    // Any earlier value is kept so the destructor can restore it.
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) saved_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (saved_)
            ::setenv(name_, saved_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive this object; the callers pass string
    // literals.
    const char* name_;
    std::optional<std::string> saved_;
};

// A process that lives until the test lets it go.
class LiveProcess {
public:
    // If pipe or fork fails, pid_ stays -1 or negative, and end() does nothing.
    LiveProcess() {
        if (::pipe(release_) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(release_[1]);
            char byte;
            // This blocks until the parent closes the write end, then read returns 0 and the child
            // exits.
            [[maybe_unused]] ssize_t got = ::read(release_[0], &byte, 1);
            ::_exit(0);
        }
        ::close(release_[0]);
    }
    ~LiveProcess() { end(); }
    pid_t pid() const { return pid_; }
    // Closing the write end releases the child, and waitpid reaps it, so the pid no longer belongs
    // to a live process. Setting pid_ to -1 makes later calls do nothing.
    void end() {
        if (pid_ <= 0) return;
        ::close(release_[1]);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    int release_[2] = {-1, -1};
    pid_t pid_ = -1;
};

// Returns the pid of a child that has already been reaped, used as an owner that no longer runs.
pid_t deadPid() {
    LiveProcess process;
    const pid_t pid = process.pid();
    process.end();
    return pid;
}

// Members are built in declaration order, so locks exists before lockDir reads its path. On
// teardown the pty closes first, then the variable is restored, then the directory is removed.
class DeviceLockTest : public ::testing::Test {
protected:
    std::string lockPath() const {
        // The name comes from the slave's last path component, the same rule lockFileName follows.
        return locks.file("LCK.." + fs::path(pty.slavePath()).filename().string());
    }
    bool lockExists() const { return fs::exists(lockPath()); }
    std::string lockContent() const {
        std::string content(64, '\0');
        const int fd = ::open(lockPath().c_str(), O_RDONLY);
        if (fd < 0) return "<none>";
        const ssize_t got = ::read(fd, content.data(), content.size());
        ::close(fd);
        content.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        return content;
    }
    void writeLock(const std::string& content) const {
        locks.write(fs::path(lockPath()).filename().string(), content);
    }

    testing_support::TempDir locks;
    ScopedEnv lockDir{"TELVARINDO_LOCKDIR", locks.path()};
    testing_support::PtyPair pty;
};

TEST_F(DeviceLockTest, OpenWritesItsPidAndCloseOrDestructionRemovesIt) {
    {
        SerialDevice device;
        ASSERT_TRUE(device.open(pty.slavePath()).ok());
        // An open writes this process's pid in the padded text form.
        EXPECT_EQ(lockContent(), lockFileContent(::getpid()));
        struct stat info {};
        ASSERT_EQ(::stat(lockPath().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0644u);  // every program can read the owner
        device.close();
        // close() removes the lock, and after reopening, destroying the device removes it too.
        EXPECT_FALSE(lockExists());

        ASSERT_TRUE(device.open(pty.slavePath()).ok());
        EXPECT_TRUE(lockExists());
    }
    EXPECT_FALSE(lockExists());
}

TEST_F(DeviceLockTest, ALiveOwnerRefusesTheOpenUntilItIsGone) {
    LiveProcess owner;
    ASSERT_GT(owner.pid(), 0);
    writeLock(lockFileContent(owner.pid()));

    // The device is not even opened: its owner's line stays undisturbed.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(::inotify_add_watch(watch, pty.slavePath().c_str(), IN_OPEN), 0);
    SerialDevice device;
    platform::Status refused = device.open(pty.slavePath());
    alignas(inotify_event) char events[1024];
    EXPECT_LT(::read(watch, events, sizeof events), 0) << "the device was opened";
    ::close(watch);
    EXPECT_EQ(refused.code(), EBUSY);
    // The refusal message names the owner's pid.
    EXPECT_NE(refused.message().find(std::to_string(owner.pid())), std::string::npos)
        << refused.message();
    EXPECT_FALSE(device.isOpen());
    EXPECT_EQ(lockContent(), lockFileContent(owner.pid()));  // not touched

    // end() reaps the owner, so its lock now names a dead process.
    owner.end();  // the owner died without removing its lock: stale now
    platform::Status opened = device.open(pty.slavePath());
    ASSERT_TRUE(opened.ok()) << opened.message();
    EXPECT_EQ(lockContent(), lockFileContent(::getpid()));
}

TEST_F(DeviceLockTest, StaleLocksAreTakenOver) {
    const pid_t dead = deadPid();
    std::string binaryDead(sizeof(std::int32_t), '\0');
    const std::int32_t dead32 = dead;
    std::memcpy(binaryDead.data(), &dead32, sizeof dead32);
    struct Case {
        const char* what;
        std::string content;
        // An old lock is one whose time is set a minute back before the open.
        bool old;  // written a minute ago
    };
    const Case cases[] = {
        {"a dead owner", lockFileContent(dead), false},
        {"a dead owner, binary form", binaryDead, false},
        {"our own pid on a lock we do not hold", lockFileContent(::getpid()), false},
        {"garbage, written long ago", "not a pid\n", true},
        {"empty, written long ago", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeLock(c.content);
        if (c.old) {
            // Both access and modification times are set 60 seconds back. Content without a pid is
            // taken over only when the lock is that old.
            const timespec minuteAgo[2] = {{std::time(nullptr) - 60, 0}, {std::time(nullptr) - 60, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, lockPath().c_str(), minuteAgo, 0), 0);
        }
        SerialDevice device;
        platform::Status opened = device.open(pty.slavePath());
        ASSERT_TRUE(opened.ok()) << opened.message();
        EXPECT_EQ(lockContent(), lockFileContent(::getpid()));
        device.close();
        EXPECT_FALSE(lockExists());
    }
}

// An empty lock written just now may still be in the middle of being written, so the open gives
// EBUSY and leaves the file alone.
TEST_F(DeviceLockTest, AFreshLockWithoutAPidIsBeingWrittenByItsOwner) {
    writeLock("");
    SerialDevice device;
    EXPECT_EQ(device.open(pty.slavePath()).code(), EBUSY);
    EXPECT_EQ(lockContent(), "");
}

TEST_F(DeviceLockTest, OnlyOurOwnLockIsRemoved) {
    SerialDevice device;
    ASSERT_TRUE(device.open(pty.slavePath()).ok());
    // Another program wrongly took the lock over meanwhile: it keeps it.
    LiveProcess other;
    writeLock(lockFileContent(other.pid()));
    device.close();
    // close() removes the lock only while it still holds this process's pid.
    EXPECT_EQ(lockContent(), lockFileContent(other.pid()));
}

TEST(DeviceLockDirectory, WithoutALockDirectoryFlockAndExclusiveModeStillHold) {
    testing_support::TempDir dir;
    dir.write("a-file", "");
    // The lock directory is either missing or a regular file, so no lock file can be created.
    for (const std::string& lockDir : {dir.file("missing"), dir.file("a-file")}) {
        SCOPED_TRACE(lockDir);
        ScopedEnv env("TELVARINDO_LOCKDIR", lockDir);
        testing_support::PtyPair pty;
        SerialDevice device;
        platform::Status opened = device.open(pty.slavePath());
        ASSERT_TRUE(opened.ok()) << opened.message();
        SerialDevice second;
        // Without a lock file, a second open on the same pty still gets EBUSY from flock or the
        // exclusive-mode setting.
        EXPECT_EQ(second.open(pty.slavePath()).code(), EBUSY);
    }
    // Only "a-file" remains: the missing directory was not created.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// Exit codes of the child below.
enum : int { kOpenedWithoutLock = 0, kLockWritten = 1, kOpenFailed = 2, kSetupFailed = 3 };

// A user who may not write the lock directory opens a pseudo-terminal of
// its own: the device goes with flock and TIOCEXCL alone.
TEST(DeviceLockDirectory, WithoutWriteAccessTheDeviceOpensWithoutALock) {
    testing_support::TempDir locks;
    // A non-root user gets a directory it cannot write; under root the child instead drops to uid
    // and gid 65534 below.
    ASSERT_EQ(::chmod(locks.path().c_str(), 0755), 0);
    if (::geteuid() != 0) {
        ASSERT_EQ(::chmod(locks.path().c_str(), 0555), 0);
    }
    ScopedEnv env("TELVARINDO_LOCKDIR", locks.path());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // root writes anywhere: the child becomes nobody.
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(kSetupFailed);
        // It stays kOpenFailed unless the open succeeds.
        int code = kOpenFailed;
        try {
            testing_support::PtyPair pty;
            SerialDevice device;
            const std::string lockFile =
                locks.path() + "/LCK.." + fs::path(pty.slavePath()).filename().string();
            if (device.open(pty.slavePath()).ok())
                code = ::access(lockFile.c_str(), F_OK) == 0 ? kLockWritten : kOpenedWithoutLock;
        } catch (...) {
            code = kSetupFailed;
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // The open must succeed with no lock file written.
    EXPECT_EQ(WEXITSTATUS(status), kOpenedWithoutLock);
    ::chmod(locks.path().c_str(), 0755);
}

}  // namespace
}  // namespace serial_test
