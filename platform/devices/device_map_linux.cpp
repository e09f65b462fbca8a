#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include "platform/devices/console_guard_linux.h"
#include "platform/devices/device_map.h"
#include "platform/devices/notice_once_linux.h"
#include "platform/devices/port_bindings_linux.h"
#include "platform/devices/sysfs_ttys_linux.h"

namespace platform {

namespace {

using devices_linux::NativeTty;
using devices_linux::PortBinding;

constexpr int kFirstFreeNumber = 97;
constexpr int kLastNumber = 128;  // what the port bitmap holds

std::string environmentOr(const char* name, std::string fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::string(value) : fallback;
}

std::string homeDirectory() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir != nullptr)
        return found->pw_dir;
    return "/";
}

std::optional<int> parseDecimal(std::string_view digits) {
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    int value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

// ttyS3 -> COM4, ttyUSB0 -> COM33, ttyACM1 -> COM66; nullopt for the rest.
std::optional<int> fixedNumber(std::string_view ttyName) {
    struct Family {
        std::string_view prefix;
        int firstNumber;
    };
    static constexpr Family kFamilies[] = {{"ttyUSB", 33}, {"ttyACM", 65}, {"ttyS", 1}};
    for (const auto& family : kFamilies) {
        if (!ttyName.starts_with(family.prefix)) continue;
        auto index = parseDecimal(ttyName.substr(family.prefix.size()));
        if (index && *index < 32) return family.firstNumber + *index;
        return std::nullopt;
    }
    return std::nullopt;
}

// Name order as people read it: runs of digits compare by value, so
// ttyAMA2 comes before ttyAMA10.
bool naturalLess(std::string_view a, std::string_view b) {
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            std::size_t iEnd = i, jEnd = j;
            while (iEnd < a.size() && isDigit(a[iEnd])) ++iEnd;
            while (jEnd < b.size() && isDigit(b[jEnd])) ++jEnd;
            auto x = a.substr(i, iEnd - i), y = b.substr(j, jEnd - j);
            while (x.size() > 1 && x.front() == '0') x.remove_prefix(1);
            while (y.size() > 1 && y.front() == '0') y.remove_prefix(1);
            if (x.size() != y.size()) return x.size() < y.size();
            if (x != y) return x < y;
            i = iEnd, j = jEnd;
        } else {
            if (a[i] != b[j]) return a[i] < b[j];
            ++i, ++j;
        }
    }
    if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j;
    return a < b;
}

std::string describe(const std::string& devicePath, const std::string& product) {
    return product.empty() ? devicePath : devicePath + " (" + product + ")";
}

PortEntry makeEntry(int number, const std::string& devicePath, const UsbIdentity& usb = {}) {
    return {number, "COM" + std::to_string(number), devicePath, describe(devicePath, usb.product),
            usb};
}

using PortsByNumber = std::map<int, PortEntry>;

// A native tty that a binding points at is listed once, under the
// binding's number, and lends it what sysfs tells of its USB device.
bool mergeIntoBinding(const NativeTty& tty, const std::vector<PortBinding>& bindings,
                      PortsByNumber& ports) {
    auto node = devices_linux::identifyNode(tty.devicePath);
    bool merged = false;
    for (const auto& binding : bindings) {
        if (!binding.device.sameNodeAs(node)) continue;
        ports[binding.number] = makeEntry(binding.number, binding.device.path, tty.usb);
        merged = true;
    }
    return merged;
}

// The numbers given to native ttys, by tty name, for as long as they are
// present: one book per device tree (sysfs and dev root), for the whole
// process, since every scan (the window's list, an open, the device
// watcher) must give a device the number it had. Never destroyed, so that
// a scan stays safe while globals are being torn down at exit.
struct NumberBooks {
    std::mutex lock;
    std::map<std::string, std::map<std::string, int>> byTree;
};

NumberBooks& numberBooks() {
    static NumberBooks* books = new NumberBooks;
    return *books;
}

void place(const NativeTty& tty, int number, PortsByNumber& ports,
           std::map<std::string, int>& given) {
    ports[number] = makeEntry(number, tty.devicePath, tty.usb);
    given[tty.name] = number;
}

// A tty keeps the number it was given while it stays present, unless a
// binding has since claimed that number. A newcomer takes its family's
// number when that is free; the rest, other kinds of device and those whose
// family number is taken, get the first free numbers from COM97 in name
// order. A freed number can be given again.
void numberNatives(const DeviceRoots& roots, std::vector<NativeTty> ttys, PortsByNumber& ports) {
    std::sort(ttys.begin(), ttys.end(),
              [](const NativeTty& a, const NativeTty& b) { return naturalLess(a.name, b.name); });
    NumberBooks& books = numberBooks();
    std::scoped_lock guard(books.lock);
    const std::string key = roots.sysfs + '\n' + roots.dev;
    const std::map<std::string, int>& book = books.byTree[key];
    std::map<std::string, int> given;

    std::vector<const NativeTty*> newcomers;
    for (const auto& tty : ttys) {
        auto known = book.find(tty.name);
        if (known != book.end() && !ports.contains(known->second))
            place(tty, known->second, ports, given);
        else
            newcomers.push_back(&tty);
    }
    std::vector<const NativeTty*> homeless;
    for (const NativeTty* tty : newcomers) {
        auto number = fixedNumber(tty->name);
        if (number && !ports.contains(*number))
            place(*tty, *number, ports, given);
        else
            homeless.push_back(tty);
    }
    int next = kFirstFreeNumber;
    for (const NativeTty* tty : homeless) {
        while (next <= kLastNumber && ports.contains(next)) ++next;
        if (next > kLastNumber) {
            devices_linux::noticeOnce("full " + tty->devicePath,
                       tty->devicePath + " not listed: COM97 to COM128 are all taken");
            continue;
        }
        place(*tty, next, ports, given);
    }
    if (given.empty())
        books.byTree.erase(key);
    else
        books.byTree[key] = std::move(given);
}

}  // namespace

DeviceRoots DeviceRoots::fromEnvironment() {
    DeviceRoots roots;
    roots.sysfs = environmentOr("TELVARINDO_SYSFS", "/sys");
    roots.dev = environmentOr("TELVARINDO_DEV", "/dev");
    roots.bindings = environmentOr("TELVARINDO_PORTS", "");
    if (roots.bindings.empty()) roots.bindings = homeDirectory() + "/.config/telvarindo/ports";
    return roots;
}

std::optional<int> parseComName(std::string_view name) {
    if (name.size() < 3) return std::nullopt;
    for (std::size_t i = 0; i < 3; ++i) {
        char lower = static_cast<char>(name[i] | 0x20);
        if (lower != "com"[i]) return std::nullopt;
    }
    auto number = parseDecimal(name.substr(3));
    if (!number || *number < 1 || *number > kLastNumber) return std::nullopt;
    return number;
}

DeviceMap::DeviceMap(DeviceRoots roots) : roots_(std::move(roots)) {}

std::vector<PortEntry> DeviceMap::scan() const {
    auto consoles = devices_linux::ConsoleGuard::load(roots_);
    auto bindings = devices_linux::readBindings(roots_, consoles);
    PortsByNumber ports;
    for (const auto& binding : bindings)
        ports[binding.number] = makeEntry(binding.number, binding.device.path);

    std::vector<NativeTty> unbound;
    for (auto& tty : devices_linux::listNativeTtys(roots_, consoles))
        if (!mergeIntoBinding(tty, bindings, ports)) unbound.push_back(std::move(tty));
    numberNatives(roots_, std::move(unbound), ports);

    std::vector<PortEntry> entries;
    entries.reserve(ports.size());
    for (auto& [number, entry] : ports) entries.push_back(std::move(entry));
    return entries;
}

std::optional<std::string> DeviceMap::resolve(std::string_view comName) const {
    auto number = parseComName(comName);
    if (!number) return std::nullopt;
    for (auto& entry : scan())
        if (entry.number == *number) return std::move(entry.devicePath);
    return std::nullopt;
}

}  // namespace platform
