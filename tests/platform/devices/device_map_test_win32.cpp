// The device map on Windows, under Wine: the COM map's registry key with
// values of the test's own, as serial drivers write them, and the watcher's
// notices when they come and go.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "platform/devices/device_map.h"
#include "tests/support/wine/serialcomm_values.h"

namespace {

using namespace std::chrono_literals;
using platform::DeviceChange;
using platform::DeviceMap;
using testing_support::SerialCommValues;

// The entries among numbers, by number.
std::map<int, platform::PortEntry> entriesIn(const std::set<int>& numbers) {
    std::map<int, platform::PortEntry> found;
    for (const platform::PortEntry& entry : DeviceMap().scan())
        if (numbers.contains(entry.number)) found[entry.number] = entry;
    return found;
}

std::vector<std::uint8_t> utf16(const std::wstring& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.c_str()),
            reinterpret_cast<const std::uint8_t*>(text.c_str() + text.size() + 1)};
}

TEST(DeviceMap, ListsTheComPortsOfTheMapAndSkipsWhatNamesNone) {
    SerialCommValues values;
    ASSERT_TRUE(values.setString("A", "COM41"));
    ASSERT_TRUE(values.setString("B", "com42"));    // any case of "COM"
    ASSERT_TRUE(values.setString("C", "COM128"));   // the last the port list holds
    ASSERT_TRUE(values.setString("D", "COM41"));    // a second value for one number
    ASSERT_TRUE(values.setString("E", "COM200"));   // readable, not listed
    ASSERT_TRUE(values.setString("F", "COM256"));   // no COM number of the system
    ASSERT_TRUE(values.setString("G", "COM0"));
    ASSERT_TRUE(values.setString("H", "CNCA0"));    // a virtual pair's end: no COM port
    ASSERT_TRUE(values.setString("I", "COM43x"));
    ASSERT_TRUE(values.setString("J", ""));
    ASSERT_TRUE(values.setString("K", "COM044"));
    ASSERT_TRUE(values.setRaw("L", REG_DWORD, {45, 0, 0, 0}));      // not a string
    ASSERT_TRUE(values.setRaw("M", REG_BINARY, utf16(L"COM46")));  // a string's bytes, not a string
    ASSERT_TRUE(values.setRaw("N", REG_SZ, {'C', 0, 'O', 0, 'M', 0, '4', 0, '7', 0}));  // no NUL
    ASSERT_TRUE(values.setRaw("O", REG_EXPAND_SZ, utf16(L"COM48")));

    const auto found = entriesIn({41, 42, 43, 44, 45, 46, 47, 48, 128, 200});
    std::set<int> numbers;
    for (const auto& [number, entry] : found) numbers.insert(number);
    EXPECT_EQ(numbers, (std::set<int>{41, 42, 47, 48, 128}));
    const platform::PortEntry& com41 = found.at(41);
    EXPECT_EQ(com41.name, "COM41");
    EXPECT_EQ(com41.devicePath, "\\\\.\\COM41");
    EXPECT_EQ(com41.description, SerialCommValues::valueName("A"));  // the first value wins

    // Ascending numbers, each once, nothing beyond 128, whatever else the
    // prefix holds.
    std::vector<int> all;
    for (const auto& entry : DeviceMap().scan()) all.push_back(entry.number);
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
    EXPECT_EQ(std::set<int>(all.begin(), all.end()).size(), all.size());
    EXPECT_TRUE(all.empty() || (all.front() >= 1 && all.back() <= 128));
}

// Every COMn from 1 to 255 opens through "\\.\COMn", also where the map has
// none; a name typed with its own prefix or a number beyond 255 is refused.
TEST(DeviceMap, ResolvesComNamesToTheirDevicePath) {
    const DeviceMap map;
    EXPECT_EQ(map.resolve("COM7"), "\\\\.\\COM7");
    EXPECT_EQ(map.resolve("com12"), "\\\\.\\COM12");
    EXPECT_EQ(map.resolve("COM255"), "\\\\.\\COM255");
    for (const char* refused : {"COM256", "COM0", "COM", "COM07", "\\\\.\\COM7", "\\\\.\\\\\\.\\COM7",
                                "COM7 x", "LPT1", "", "COM99999999999999999999"})
        EXPECT_EQ(map.resolve(refused), std::nullopt) << refused;
    EXPECT_EQ(platform::parseComName("COM128"), 128);
    EXPECT_EQ(platform::parseComName("COM129"), std::nullopt);
}

// The program's own remote ports take the numbers the COM map leaves free
// and resolve to their URLs; a number the map lists stays the system's.
TEST(DeviceMap, TheProgramsRemotePortsTakeTheNumbersTheMapLeavesFree) {
    SerialCommValues values;
    ASSERT_TRUE(values.setString("A", "COM51"));
    platform::SetListedRemotePorts({{51, "tcp://127.0.0.1:7"}, {52, "RFC2217://rack7:02001"}});
    const auto found = entriesIn({51, 52});
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found.at(51).devicePath, "\\\\.\\COM51");
    EXPECT_EQ(found.at(52).devicePath, "rfc2217://rack7:2001");
    const DeviceMap map;
    EXPECT_EQ(map.resolve("COM52"), "rfc2217://rack7:2001");
    EXPECT_EQ(map.resolve("COM51"), "\\\\.\\COM51");
    platform::SetListedRemotePorts({});
    EXPECT_EQ(map.resolve("COM52"), "\\\\.\\COM52");
}

class Changes {
public:
    void note(DeviceChange change) {
        std::scoped_lock lock(mutex_);
        seen_.push_back(change);
        changed_.notify_all();
    }
    // Waits for a change of the kind (other programs' values may bring
    // others meanwhile).
    bool waitFor(DeviceChange change, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] {
            for (auto it = seen_.begin(); it != seen_.end(); ++it)
                if (*it == change) {
                    seen_.erase(it);
                    return true;
                }
            return false;
        });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<DeviceChange> seen_;
};

TEST(DeviceWatcher, TellsOfPortsRemovedAndAddedWhileItWatches) {
    SerialCommValues values;
    ASSERT_TRUE(values.setString("W1", "COM49"));
    Changes changes;
    {
        platform::DeviceWatcher watcher(DeviceMap(), [&](DeviceChange c) { changes.note(c); });
        ASSERT_TRUE(values.remove("W1"));
        EXPECT_TRUE(changes.waitFor(DeviceChange::Removal, 5s));
        EXPECT_FALSE(entriesIn({49}).contains(49));
        ASSERT_TRUE(values.setString("W2", "COM50"));
        EXPECT_TRUE(changes.waitFor(DeviceChange::Arrival, 5s));
        EXPECT_TRUE(entriesIn({50}).contains(50));
        // A value that names no port changes nothing the map lists.
        ASSERT_TRUE(values.setString("W3", "CNCB7"));
        EXPECT_FALSE(changes.waitFor(DeviceChange::Arrival, 1s));
    }
    // Stopped: no notice after the watcher has gone.
    ASSERT_TRUE(values.remove("W2"));
    EXPECT_FALSE(changes.waitFor(DeviceChange::Removal, 600ms));
}

}  // namespace
