/*
 * Builds the COM numbers bound to devices from the bindings directory, whose entries named for an
 * accepted COM number are symlinks to a remote URL or to a serial character device that is no
 * console. Entries are taken in sorted path order and the first usable one keeps its number;
 * listed remote ports then take the numbers still free, and the result is sorted by number.
 */
#include "platform/devices/port_bindings_linux.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/devices/device_map.h"
#include "platform/devices/notice_once_linux.h"
#include "platform/devices/sysfs_ttys_linux.h"
#include "platform/serial/remote_address.h"

namespace fs = std::filesystem;

namespace platform::devices_linux {

namespace {

// symlink_status does not follow the link, so a regular file or directory in the bindings
// directory gives nullopt; the target is returned exactly as written.
std::optional<std::string> rawLinkTarget(const fs::path& link) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(link, error))) return std::nullopt;
    fs::path target = fs::read_symlink(link, error);
    if (error || target.empty()) return std::nullopt;
    return target.string();
}

// A local target: a device node, absolute or relative to the directory.
std::optional<NodeIdentity> localDevice(const std::string& target, const fs::path& bindingsDir,
                                        const DeviceRoots& roots, const ConsoleGuard& consoles) {
    fs::path path(target);
    // A relative target is taken from the bindings directory, where the link itself lives:
    // "../ttyUSB0" becomes bindingsDir/../ttyUSB0.
    if (path.is_relative()) path = bindingsDir / path;
    if (!isCharDevice(path.string())) return std::nullopt;
    NodeIdentity device = identifyNode(path.string());
    // Only a node whose device number isSerialTerminalNode accepts under roots.sysfs, and which
    // the console guard does not claim, is bound.
    if (!device.rdev || !isSerialTerminalNode(roots.sysfs, *device.rdev)) return std::nullopt;
    if (consoles.isConsoleNode(device)) return std::nullopt;
    return device;
}

// A remote target ("rfc2217://rack7:2001"): its URL in canonical form as
// the path, no device number. A malformed one is refused on stderr, once.
std::optional<NodeIdentity> remoteDevice(const std::string& target, const fs::path& entry) {
    Result<RemoteAddress> address = parseRemoteAddress(target);
    if (!address) {
        // The key holds the target as well, so a binding repointed to another malformed URL gets
        // its own line.
        noticeOnce("binding " + entry.string() + " " + target,
                   "port binding " + entry.string() + " ignored: " + address.status().message());
        return std::nullopt;
    }
    return NodeIdentity{remoteUrl(address.value()), std::nullopt};
}

std::vector<fs::path> sortedEntries(const std::string& dir) {
    std::vector<fs::path> entries;
    std::error_code error;
    fs::directory_iterator it(dir, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error))
        entries.push_back(it->path());
    std::sort(entries.begin(), entries.end());
    return entries;
}

// "com200": a binding's name, with a number the port list cannot hold.
bool namesComBeyondList(std::string_view name) {
    // A name parseComName accepts is not beyond the list. The OR with 0x20 sets the lowercase bit,
    // so "COM", "Com" and "com" all match; the rest must be all digits, and leading zeros are
    // dropped. With 200 refused by parseComName, "COM200" gives true, while "com0" and "com000"
    // reduce to "0" and "com12a" fails the digit check.
    if (name.size() < 4 || parseComName(name)) return false;
    for (std::size_t i = 0; i < 3; ++i)
        if (static_cast<char>(name[i] | 0x20) != "com"[i]) return false;
    std::string_view digits = name.substr(3);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    return digits != "0";
}

}  // namespace

std::vector<PortBinding> readBindings(const DeviceRoots& roots, const ConsoleGuard& consoles) {
    std::vector<PortBinding> bindings;
    const std::string& bindingsDir = roots.bindings;
    std::vector<fs::path> entries;
    // With no bindings directory configured, only the listed remote ports below are bound.
    if (!bindingsDir.empty()) entries = sortedEntries(bindingsDir);
    for (const auto& entry : entries) {
        const std::string name = entry.filename().string();
        auto number = parseComName(name);
        if (!number) {
            if (namesComBeyondList(name))
                noticeOnce("binding " + entry.string(),
                           "port binding " + entry.string() +
                               " ignored: COM numbers go from 1 to 128");
            continue;
        }
        auto target = rawLinkTarget(entry);
        if (!target) continue;
        // namesRemotePort decides from the raw target text alone, before any file-system check.
        auto device = namesRemotePort(*target) ? remoteDevice(*target, entry)
                                               : localDevice(*target, bindingsDir, roots, consoles);
        if (!device) continue;
        // Two entries can give one number; the earlier one in sorted order keeps it, and later
        // ones are dropped without a notice.
        bool taken = std::any_of(bindings.begin(), bindings.end(),
                                 [&](const PortBinding& b) { return b.number == *number; });
        if (!taken) bindings.push_back({*number, std::move(*device)});
    }
    // The program's own list comes after the directory: a link made by
    // hand for a number says what the user meant for it.
    for (ListedRemotePort& listed : ListedRemotePorts()) {
        bool taken = std::any_of(bindings.begin(), bindings.end(),
                                 [&](const PortBinding& b) { return b.number == listed.number; });
        if (!taken) bindings.push_back({listed.number, NodeIdentity{std::move(listed.url), std::nullopt}});
    }
    std::sort(bindings.begin(), bindings.end(),
              [](const PortBinding& a, const PortBinding& b) { return a.number < b.number; });
    return bindings;
}

}  // namespace platform::devices_linux
