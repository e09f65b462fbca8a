// The device watcher on Windows: a change notice on the COM map's key.
//
// Serial drivers write and delete their values in the COM map's key
// (HKLM\HARDWARE\DEVICEMAP\SERIALCOMM) as their ports come and go, so RegNotifyChangeKeyValue on that
// key (names and values) tells of every arrival and removal without a
// window (device notifications need one; they come with the window). After
// a notice the watcher waits for about 200 ms of quiet (a driver writes its
// value some time after the device node appears, and a hub may bring
// several ports at once), at most 2 s, then rescans and compares the COM
// numbers with the last scan. A key that does not exist yet (no serial
// driver has started) is looked for again every second.
#include "platform/win32/windows_api.h"

#include <chrono>
#include <set>
#include <thread>

#include "platform/devices/device_map.h"
#include "platform/devices/serialcomm_win32.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;
constexpr DWORD kQuietMs = 200;
constexpr auto kLongestBurst = std::chrono::seconds(2);
constexpr DWORD kKeyRetryMs = 1000;

std::set<int> numbersOf(const DeviceMap& map) {
    std::set<int> numbers;
    for (const PortEntry& entry : map.scan()) numbers.insert(entry.number);
    return numbers;
}

}  // namespace

struct DeviceWatcher::State {
    DeviceMap map;
    Callback callback;
    win32::UniqueHandle stop{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    win32::UniqueHandle changed{::CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    win32::UniqueHandle started{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    HKEY key = nullptr;
    std::set<int> known;
    std::thread thread;

    // Arms the notice; false when the key cannot be had (yet).
    bool arm() {
        if (key == nullptr &&
            ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, serialcomm::kKeyPath, 0, KEY_NOTIFY | KEY_READ, &key) !=
                ERROR_SUCCESS) {
            key = nullptr;
            return false;
        }
        const LSTATUS armed = ::RegNotifyChangeKeyValue(
            key, FALSE, REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET, changed.get(), TRUE);
        if (armed == ERROR_SUCCESS) return true;
        ::RegCloseKey(key);  // the key was deleted and made anew: open the new one
        key = nullptr;
        return false;
    }
    // Waits for quiet after a notice; false when stopped meanwhile.
    bool settle() {
        const auto latest = Clock::now() + kLongestBurst;
        const HANDLE waits[2] = {stop.get(), changed.get()};
        while (Clock::now() < latest) {
            arm();
            const DWORD woken = ::WaitForMultipleObjects(2, waits, FALSE, kQuietMs);
            if (woken == WAIT_OBJECT_0) return false;
            if (woken == WAIT_TIMEOUT) break;
        }
        return true;
    }
    void report() {
        const std::set<int> now = numbersOf(map);
        bool gone = false, come = false;
        for (int n : known) gone = gone || !now.contains(n);
        for (int n : now) come = come || !known.contains(n);
        known = now;
        if (gone) callback(DeviceChange::Removal);
        if (come) callback(DeviceChange::Arrival);
    }
    // The notice is armed by the thread that waits for it (a notice belongs
    // to the thread that asked for it on older systems) before the
    // constructor returns, so no change after it goes unseen.
    void run() {
        const HANDLE waits[2] = {stop.get(), changed.get()};
        bool armed = arm();
        ::SetEvent(started.get());
        for (;;) {
            const DWORD woken = ::WaitForMultipleObjects(2, waits, FALSE, armed ? INFINITE : kKeyRetryMs);
            if (woken == WAIT_OBJECT_0) break;
            if (woken == WAIT_TIMEOUT) {  // no key when last looked
                armed = arm();
                if (!armed) continue;  // still none
            }
            if (!settle()) break;
            report();
            armed = arm();
        }
        if (key != nullptr) ::RegCloseKey(key);
    }
};

DeviceWatcher::DeviceWatcher(DeviceMap map, Callback callback)
    : state_(std::make_unique<State>()) {
    state_->map = std::move(map);
    state_->callback = std::move(callback);
    state_->known = numbersOf(state_->map);
    state_->thread = std::thread([state = state_.get()] { state->run(); });
    ::WaitForSingleObject(state_->started.get(), INFINITE);
}

DeviceWatcher::~DeviceWatcher() {
    ::SetEvent(state_->stop.get());
    state_->thread.join();
}

}  // namespace platform
