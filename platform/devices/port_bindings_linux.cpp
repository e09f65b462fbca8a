#include "platform/devices/port_bindings_linux.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "platform/devices/device_map.h"

namespace fs = std::filesystem;

namespace platform::devices_linux {

namespace {

std::optional<std::string> linkTarget(const fs::path& link, const fs::path& bindingsDir) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(link, error))) return std::nullopt;
    fs::path target = fs::read_symlink(link, error);
    if (error || target.empty()) return std::nullopt;
    if (target.is_relative()) target = bindingsDir / target;
    return target.string();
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

}  // namespace

std::vector<PortBinding> readBindings(const std::string& bindingsDir,
                                      const ConsoleGuard& consoles) {
    std::vector<PortBinding> bindings;
    if (bindingsDir.empty()) return bindings;
    for (const auto& entry : sortedEntries(bindingsDir)) {
        auto number = parseComName(entry.filename().string());
        if (!number) continue;
        auto target = linkTarget(entry, bindingsDir);
        if (!target || !isCharDevice(*target)) continue;
        NodeIdentity device = identifyNode(*target);
        if (consoles.isConsoleNode(device)) continue;
        bool taken = std::any_of(bindings.begin(), bindings.end(),
                                 [&](const PortBinding& b) { return b.number == *number; });
        if (!taken) bindings.push_back({*number, std::move(device)});
    }
    std::sort(bindings.begin(), bindings.end(),
              [](const PortBinding& a, const PortBinding& b) { return a.number < b.number; });
    return bindings;
}

}  // namespace platform::devices_linux
