#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/devices/device_map.h"
#include "platform/devices/fs_probe_linux.h"

namespace platform {

namespace {

using devices_linux::UniqueFd;
using Clock = std::chrono::steady_clock;

// Device nodes, their permissions and udev's symlinks come in a burst after
// the kernel's event; the rescan waits for this much quiet. A stream that
// never falls quiet (a busy /dev/pts) is rescanned at the latest after the
// longest delay.
constexpr auto kQuietPeriod = std::chrono::milliseconds(200);
constexpr auto kLongestDelay = std::chrono::seconds(2);

constexpr uint32_t kWatchedEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF;

using PortSet = std::set<std::pair<int, std::string>>;

PortSet portSet(const std::vector<PortEntry>& entries) {
    PortSet ports;
    for (const auto& entry : entries) ports.emplace(entry.number, entry.devicePath);
    return ports;
}

bool hasSomethingNotIn(const PortSet& some, const PortSet& other) {
    return std::any_of(some.begin(), some.end(),
                       [&](const auto& port) { return !other.contains(port); });
}

struct WatchedDir {
    std::string path;
    int wd = -1;
};

}  // namespace

struct DeviceWatcher::State {
    State(DeviceMap deviceMap, Callback onChange)
        : map(std::move(deviceMap)), callback(std::move(onChange)) {}

    void watchDirectories();
    void rewatchLost();
    void run();
    bool drainEvents();
    void rescanAndNotify();

    DeviceMap map;
    Callback callback;
    UniqueFd inotify;
    UniqueFd stopSignal;
    std::vector<WatchedDir> dirs;
    PortSet known;
    std::jthread thread;  // last: ended (stop signal, join) before the rest goes
};

void DeviceWatcher::State::watchDirectories() {
    const auto& roots = map.roots();
    dirs = {{roots.dev}, {roots.dev + "/pts"}, {roots.bindings}};
    std::error_code ignored;
    if (!roots.bindings.empty()) std::filesystem::create_directories(roots.bindings, ignored);
    rewatchLost();
}

// A directory that cannot be watched (missing, no permission) is left out;
// one that went away is tried again at each rescan.
void DeviceWatcher::State::rewatchLost() {
    if (!inotify.valid()) return;
    for (auto& dir : dirs) {
        if (dir.wd >= 0 || dir.path.empty()) continue;
        dir.wd = ::inotify_add_watch(inotify.get(), dir.path.c_str(), kWatchedEvents | IN_ONLYDIR);
    }
}

// Reads every queued event; true when there was any. Which node changed is
// not needed (the rescan finds out), only which watches the kernel dropped.
bool DeviceWatcher::State::drainEvents() {
    alignas(inotify_event) char buffer[8192];
    bool any = false;
    for (;;) {
        ssize_t got = ::read(inotify.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return any;
        any = true;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->mask & IN_IGNORED) {
                for (auto& dir : dirs)
                    if (dir.wd == event->wd) dir.wd = -1;
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

void DeviceWatcher::State::rescanAndNotify() {
    rewatchLost();
    PortSet now = portSet(map.scan());
    bool removed = hasSomethingNotIn(known, now);
    bool arrived = hasSomethingNotIn(now, known);
    known = std::move(now);
    if (removed) callback(DeviceChange::Removal);
    if (arrived) callback(DeviceChange::Arrival);
}

void DeviceWatcher::State::run() {
    bool burstPending = false;
    Clock::time_point burstStart;
    Clock::time_point lastEvent;
    auto rescanDue = [&] {
        return std::min(lastEvent + kQuietPeriod, burstStart + kLongestDelay);
    };
    for (;;) {
        int timeoutMs = -1;  // idle: sleep until an event or the stop signal
        if (burstPending) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(rescanDue() - Clock::now());
            timeoutMs = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
        }
        pollfd fds[2] = {{stopSignal.get(), POLLIN, 0}, {inotify.get(), POLLIN, 0}};
        int ready = ::poll(fds, 2, timeoutMs);
        if (ready < 0 && errno != EINTR) return;
        if (fds[0].revents != 0) return;
        if ((fds[1].revents & POLLIN) && drainEvents()) {
            lastEvent = Clock::now();
            if (!burstPending) burstStart = lastEvent;
            burstPending = true;
        }
        if (burstPending && Clock::now() >= rescanDue()) {
            rescanAndNotify();
            burstPending = false;
        }
    }
}

DeviceWatcher::DeviceWatcher(DeviceMap map, Callback callback)
    : state_(std::make_unique<State>(std::move(map), std::move(callback))) {
    State& state = *state_;
    state.inotify.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    state.stopSignal.reset(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    // Watches first, then the first scan: a change in between is in that
    // scan already, and its event only brings a rescan that finds nothing new.
    state.watchDirectories();
    state.known = portSet(state.map.scan());
    // Without its stop signal the thread could not be woken to end: no
    // notices then rather than a destructor that hangs.
    if (state.stopSignal.valid()) state.thread = std::jthread([&state] { state.run(); });
}

DeviceWatcher::~DeviceWatcher() {
    if (state_->thread.joinable()) {
        uint64_t one = 1;
        ssize_t written;
        do {
            written = ::write(state_->stopSignal.get(), &one, sizeof one);
        } while (written < 0 && errno == EINTR);
        state_->thread.join();
    }
}

}  // namespace platform
