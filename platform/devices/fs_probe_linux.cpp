/*
 * Reads small sysfs attributes as text, decimal numbers or addresses, names a symlink's target,
 * and reduces a path to a canonical path plus an optional device number. Both number readers go
 * through readAttribute and then trimmed, and identifyNode builds the NodeIdentity that sameNodeAs
 * compares.
 */
#include "platform/devices/fs_probe_linux.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace platform::devices_linux {

namespace {

// sysfs attributes fit in a page; anything longer is not one of them.
constexpr std::size_t kAttributeLimit = 4096;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

std::optional<std::string> readAttribute(const std::string& path) {
    // Checked before opening so that a stray device node in the tree is
    // never opened by accident.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid()) return std::nullopt;
    std::string text(kAttributeLimit, '\0');
    ssize_t got;
    // A single read of at most kAttributeLimit bytes, repeated only when a signal cuts it short
    // (EINTR); bytes past the first 4096 are not read.
    do {
        got = ::read(fd.get(), text.data(), text.size());
    } while (got < 0 && errno == EINTR);
    if (got < 0) return std::nullopt;
    text.resize(static_cast<std::size_t>(got));
    while (!text.empty() && isBlank(text.back())) text.pop_back();
    return text;
}

std::optional<long> readNumberAttribute(const std::string& path) {
    auto text = readAttribute(path);
    if (!text) return std::nullopt;
    std::string_view digits = trimmed(*text);
    long value = 0;
    // The whole trimmed text must parse: "4\n" gives 4, while "12 kB" stops at the space and is
    // refused, as is an empty text.
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty())
        return std::nullopt;
    return value;
}

std::optional<unsigned long long> readAddressAttribute(const std::string& path) {
    auto text = readAttribute(path);
    if (!text) return std::nullopt;
    std::string_view digits = trimmed(*text);
    int base = 10;
    // Only a 0x or 0X prefix selects base 16: "0x3F8" gives 1016, "3F8" stops at F and is refused,
    // and a bare "0x" leaves nothing and fails.
    if (digits.starts_with("0x") || digits.starts_with("0X")) {
        digits.remove_prefix(2);
        base = 16;
    }
    unsigned long long value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

std::optional<std::string> linkTargetName(const std::string& path) {
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink(path, error);
    if (error) return std::nullopt;
    // The target is used as stored, not resolved, so "../../class/tty" yields "tty"; a target
    // ending in a slash has an empty filename and gives nullopt.
    std::string name = target.filename().string();
    if (name.empty()) return std::nullopt;
    return name;
}

bool isCharDevice(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode);
}

bool NodeIdentity::sameNodeAs(const NodeIdentity& other) const {
    if (path == other.path) return true;
    // Identities without a device number match only by path; two names of one character device
    // match by rdev even when their paths differ.
    return rdev && other.rdev && *rdev == *other.rdev;
}

NodeIdentity identifyNode(const std::string& path) {
    NodeIdentity node;
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                         &std::free);
    if (resolved) {
        node.path = resolved.get();
    } else {
        std::error_code ignored;
        node.path = std::filesystem::absolute(path, ignored).lexically_normal().string();
        // realpath fails for a path that does not exist; then the lexical normal form is used, or
        // the path as given if even that errors.
        if (node.path.empty()) node.path = path;
    }
    struct stat info {};
    // stat follows links from the path as given, and rdev is set only for a character device.
    if (::stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode)) node.rdev = info.st_rdev;
    return node;
}

}  // namespace platform::devices_linux
