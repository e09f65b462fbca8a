// The process-wide list of ports on other machines (device_map.h). Kept
// canonical when set, so that a scan compares URLs as the bindings'
// (the same spelling for the same port) and never parses them again.
#include <algorithm>
#include <mutex>

#include "platform/devices/device_map.h"
#include "platform/serial/remote_address.h"

namespace platform {

namespace {

constexpr int kLastListedNumber = 128;

std::mutex& listingLock() {
    static std::mutex lock;
    return lock;
}

std::vector<ListedRemotePort>& listing() {
    static std::vector<ListedRemotePort> ports;
    return ports;
}

}  // namespace

void SetListedRemotePorts(const std::vector<ListedRemotePort>& ports) {
    std::vector<ListedRemotePort> kept;
    for (const ListedRemotePort& port : ports) {
        if (port.number < 1 || port.number > kLastListedNumber) continue;
        Result<RemoteAddress> address = parseRemoteAddress(port.url);
        if (!address) continue;
        const bool taken = std::any_of(kept.begin(), kept.end(), [&](const ListedRemotePort& k) {
            return k.number == port.number;
        });
        if (!taken) kept.push_back({port.number, remoteUrl(address.value())});
    }
    std::sort(kept.begin(), kept.end(),
              [](const ListedRemotePort& a, const ListedRemotePort& b) { return a.number < b.number; });
    std::scoped_lock guard(listingLock());
    listing() = std::move(kept);
}

std::vector<ListedRemotePort> ListedRemotePorts() {
    std::scoped_lock guard(listingLock());
    return listing();
}

}  // namespace platform
