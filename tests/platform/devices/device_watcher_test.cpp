#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/devices/device_map.h"
#include "tests/platform/devices/fake_system.h"
#include "tests/support/pty_pair.h"

namespace {

using devices_test::FakeSystem;
using platform::DeviceChange;
using platform::DeviceMap;
using platform::DeviceWatcher;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr DeviceChange Arrival = DeviceChange::Arrival;
constexpr DeviceChange Removal = DeviceChange::Removal;

// Longer than the watcher's quiet period with room for a loaded machine:
// a notice that was going to come has come by then.
constexpr auto kSettle = 800ms;
constexpr auto kNoticeTimeout = 10s;

// The notices a watcher gave, in order; filled on the watcher's thread.
class NoticeLog {
public:
    DeviceWatcher::Callback callback() {
        return [this](DeviceChange change) {
            std::scoped_lock lock(mutex_);
            notices_.push_back(change);
            arrived_.notify_all();
        };
    }
    // Waits until count notices are in; returns them all.
    std::vector<DeviceChange> waitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, kNoticeTimeout, [&] { return notices_.size() >= count; });
        return notices_;
    }
    std::vector<DeviceChange> now() {
        std::scoped_lock lock(mutex_);
        return notices_;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<DeviceChange> notices_;
};

using Notices = std::vector<DeviceChange>;

TEST(DeviceWatcher, BindingComingAndGoing) {
    FakeSystem system;
    testing_support::PtyPair pty;
    NoticeLog log;
    DeviceWatcher watcher(DeviceMap(system.roots()), log.callback());

    system.bind("com5", pty.slavePath());
    EXPECT_EQ(log.waitFor(1), (Notices{Arrival}));
    fs::remove(system.dir.file("ports/com5"));
    EXPECT_EQ(log.waitFor(2), (Notices{Arrival, Removal}));
}

TEST(DeviceWatcher, ClosedPtyMasterRemovesItsBinding) {
    // The slave node leaves /dev/pts when the master closes, and the
    // binding then points nowhere. The fake device directory borrows the
    // real /dev/pts so that the watcher sees that (it only watches it).
    if (!fs::is_directory("/dev/pts")) GTEST_SKIP() << "no /dev/pts";
    FakeSystem system;
    system.dir.symlink("/dev/pts", "dev/pts");
    auto pty = std::make_unique<testing_support::PtyPair>();
    system.bind("com5", pty->slavePath());
    NoticeLog log;
    DeviceWatcher watcher(DeviceMap(system.roots()), log.callback());

    pty.reset();
    EXPECT_EQ(log.waitFor(1), (Notices{Removal}));
}

TEST(DeviceWatcher, BurstGivesOneNoticeRemovalFirst) {
    FakeSystem system;
    testing_support::PtyPair a, b;
    NoticeLog log;
    DeviceWatcher watcher(DeviceMap(system.roots()), log.callback());

    // Spread out, each change well within the quiet period of the one before.
    for (int n = 1; n <= 6; ++n) {
        system.bind("com" + std::to_string(n), a.slavePath());
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(log.waitFor(1), (Notices{Arrival}));
    std::this_thread::sleep_for(kSettle);
    EXPECT_EQ(log.now(), (Notices{Arrival}));

    // One burst that both takes ports away and brings one.
    for (int n = 1; n <= 6; ++n) fs::remove(system.dir.file("ports/com" + std::to_string(n)));
    system.bind("com20", b.slavePath());
    EXPECT_EQ(log.waitFor(3), (Notices{Arrival, Removal, Arrival}));
    std::this_thread::sleep_for(kSettle);
    EXPECT_EQ(log.now().size(), 3u);
}

TEST(DeviceWatcher, ChangesThatMoveNoPortGiveNoNotice) {
    FakeSystem system;
    testing_support::PtyPair pty;
    NoticeLog log;
    DeviceWatcher watcher(DeviceMap(system.roots()), log.callback());

    system.dir.write("ports/notes.txt", "not a binding");
    system.dir.write("dev/null-ish", "");
    std::this_thread::sleep_for(kSettle);
    system.bind("com5", pty.slavePath());
    EXPECT_EQ(log.waitFor(1), (Notices{Arrival}));
    std::this_thread::sleep_for(kSettle);
    EXPECT_EQ(log.now(), (Notices{Arrival}));
}

TEST(DeviceWatcher, DeviceNodeAfterSysfsEntryWithoutBindingsDirectory) {
    // The kernel adds the sysfs entry, then the node appears in the device
    // directory. The bindings directory cannot be made here (its parent is
    // a file): the watcher goes on without it.
    FakeSystem system;
    system.dir.write("blocker", "");
    auto roots = system.roots();
    roots.bindings = system.dir.file("blocker/ports");
    NoticeLog log;
    DeviceWatcher watcher(DeviceMap(roots), log.callback());

    system.addTty({"ttyUSB0"});
    system.dir.write("dev/ttyUSB0", "");
    EXPECT_EQ(log.waitFor(1), (Notices{Arrival}));
    fs::remove_all(system.dir.file("sys/class/tty/ttyUSB0"));
    fs::remove(system.dir.file("dev/ttyUSB0"));
    EXPECT_EQ(log.waitFor(2), (Notices{Arrival, Removal}));
}

TEST(DeviceWatcher, CreatesAndWatchesAMissingBindingsDirectory) {
    FakeSystem system;
    testing_support::PtyPair pty;
    auto roots = system.roots();
    roots.bindings = system.dir.file("config/telvarindo/ports");
    NoticeLog log;
    DeviceWatcher watcher(DeviceMap(roots), log.callback());
    ASSERT_TRUE(fs::is_directory(roots.bindings));

    fs::create_symlink(pty.slavePath(), roots.bindings + "/com9");
    EXPECT_EQ(log.waitFor(1), (Notices{Arrival}));
    fs::remove_all(roots.bindings);  // the directory itself goes
    EXPECT_EQ(log.waitFor(2), (Notices{Arrival, Removal}));
}

TEST(DeviceWatcher, DestructorIsPromptAndFinal) {
    FakeSystem system;
    testing_support::PtyPair pty;
    NoticeLog log;
    // Both the idle watcher (asleep with no timeout) and the one with a
    // rescan pending must be woken at once; a half second is far beyond either.
    auto timeDestruction = [](std::unique_ptr<DeviceWatcher>& watcher) {
        auto start = std::chrono::steady_clock::now();
        watcher.reset();
        return std::chrono::steady_clock::now() - start;
    };

    auto idle = std::make_unique<DeviceWatcher>(DeviceMap(system.roots()), log.callback());
    EXPECT_LT(timeDestruction(idle), 500ms);

    // With a rescan pending: it is dropped, and nothing is called later.
    auto pending = std::make_unique<DeviceWatcher>(DeviceMap(system.roots()), log.callback());
    system.bind("com5", pty.slavePath());
    EXPECT_LT(timeDestruction(pending), 500ms);
    std::this_thread::sleep_for(kSettle);
    EXPECT_TRUE(log.now().empty());
}

}  // namespace
