#include "platform/serial/uucp_lock_linux.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <set>
#include <utility>

#include "platform/unique_fd.h"

namespace platform::uucp_lock {
namespace {

// A lock file without a pid younger than this is taken to be one that
// another program has created and not yet written.
constexpr long kFreshSeconds = 5;
constexpr int kTakeoverAttempts = 4;
constexpr std::size_t kLockFileLimit = 64;

// The lock files this process holds: a lock with our own pid is ours only
// when it is one of these. Never destroyed: the port object is a global
// whose destructor releases its lock at exit, after ordinary globals and
// function statics are gone.
struct HeldLocks {
    std::mutex lock;
    std::set<std::string> paths;
};

HeldLocks& heldLocks() {
    static HeldLocks* held = new HeldLocks;
    return *held;
}

bool heldHere(const std::string& path) {
    HeldLocks& held = heldLocks();
    std::scoped_lock guard(held.lock);
    return held.paths.contains(path);
}

void noteHeld(const std::string& path, bool holding) {
    HeldLocks& held = heldLocks();
    std::scoped_lock guard(held.lock);
    if (holding)
        held.paths.insert(path);
    else
        held.paths.erase(path);
}

bool processLives(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

bool isDirectory(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

struct LockFile {
    bool exists = false;
    std::optional<pid_t> owner;
    bool fresh = false;  // written within the last few seconds
};

// Reads a lock file without following a link or waiting on a FIFO.
LockFile readLockFile(const std::string& path) {
    LockFile file;
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) {
        file.exists = errno != ENOENT;
        return file;
    }
    file.exists = true;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return file;
    file.fresh = std::time(nullptr) - info.st_mtime < kFreshSeconds;
    char buffer[kLockFileLimit];
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got > 0) file.owner = lockFileOwner(std::string_view(buffer, static_cast<std::size_t>(got)));
    return file;
}

enum class Verdict { Free, Live, Stale };

Verdict judge(const std::string& path, const LockFile& file) {
    if (!file.exists) return Verdict::Free;
    if (!file.owner) return file.fresh ? Verdict::Live : Verdict::Stale;
    if (*file.owner == ::getpid()) return heldHere(path) ? Verdict::Live : Verdict::Stale;
    return processLives(*file.owner) ? Verdict::Live : Verdict::Stale;
}

Status inUse(const std::string& devicePath, const std::string& lockPath, const LockFile& file) {
    std::string owner = file.owner ? "process " + std::to_string(*file.owner) : "another program";
    return Status::failure(EBUSY, "open " + devicePath + ": in use by " + owner + " (lock file " +
                                      lockPath + ")");
}

bool writeAll(int fd, const std::string& text) {
    ssize_t written;
    do {
        written = ::write(fd, text.data(), text.size());
    } while (written < 0 && errno == EINTR);
    return written == static_cast<ssize_t>(text.size());
}

}  // namespace

std::string lockFileContent(pid_t pid) {
    char text[32];
    std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
    return text;
}

std::optional<pid_t> lockFileOwner(std::string_view content) {
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    const bool text = std::all_of(content.begin(), content.end(),
                                  [&](char c) { return isDigit(c) || isBlank(c); });
    if (!text) {
        // The old binary form: the pid as the machine's own 4-byte integer.
        if (content.size() != sizeof(std::int32_t)) return std::nullopt;
        std::int32_t pid = 0;
        std::memcpy(&pid, content.data(), sizeof pid);
        return pid > 0 ? std::optional<pid_t>(pid) : std::nullopt;
    }
    while (!content.empty() && isBlank(content.front())) content.remove_prefix(1);
    while (!content.empty() && isBlank(content.back())) content.remove_suffix(1);
    int pid = 0;
    auto [end, error] = std::from_chars(content.data(), content.data() + content.size(), pid);
    if (content.empty() || error != std::errc() || end != content.data() + content.size() ||
        pid <= 0)
        return std::nullopt;
    return pid;
}

std::string lockFileName(const std::string& devicePath) {
    std::error_code error;
    std::filesystem::path canonical = std::filesystem::canonical(devicePath, error);
    const std::string name =
        (error ? std::filesystem::path(devicePath) : canonical).filename().string();
    if (name.empty() || name == "." || name == "..") return {};
    return "LCK.." + name;
}

std::string lockDirectory() {
    if (const char* chosen = std::getenv("TELVARINDO_LOCKDIR"); chosen && *chosen)
        return isDirectory(chosen) ? chosen : "";
    for (const char* dir : {"/run/lock", "/var/lock"})
        if (isDirectory(dir)) return dir;
    return {};
}

DeviceLock::~DeviceLock() { release(); }

DeviceLock::DeviceLock(DeviceLock&& other) noexcept : path_(std::exchange(other.path_, {})) {}

DeviceLock& DeviceLock::operator=(DeviceLock&& other) noexcept {
    if (this != &other) {
        release();
        path_ = std::exchange(other.path_, {});
    }
    return *this;
}

Status DeviceLock::checkFree(const std::string& directory, const std::string& devicePath) {
    const std::string name = lockFileName(devicePath);
    if (directory.empty() || name.empty()) return {};
    const std::string path = directory + "/" + name;
    const LockFile file = readLockFile(path);
    if (judge(path, file) == Verdict::Live) return inUse(devicePath, path, file);
    return {};
}

Result<DeviceLock> DeviceLock::acquire(const std::string& directory,
                                       const std::string& devicePath) {
    const std::string name = lockFileName(devicePath);
    if (directory.empty() || name.empty()) return DeviceLock();
    const std::string path = directory + "/" + name;
    for (int attempt = 0; attempt < kTakeoverAttempts; ++attempt) {
        UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (fd.valid()) {
            // Readable by every program that checks it, whatever the umask.
            ::fchmod(fd.get(), 0644);
            if (!writeAll(fd.get(), lockFileContent(::getpid()))) {
                ::unlink(path.c_str());
                return DeviceLock();
            }
            noteHeld(path, true);
            return DeviceLock(path);
        }
        // No directory, no write access, a name the file system refuses:
        // the device goes without a lock file.
        if (errno != EEXIST) return DeviceLock();
        const LockFile file = readLockFile(path);
        switch (judge(path, file)) {
            case Verdict::Live:
                return inUse(devicePath, path, file);
            case Verdict::Free:
                continue;  // removed meanwhile
            case Verdict::Stale:
                if (::unlink(path.c_str()) != 0 && errno != ENOENT) return DeviceLock();
                continue;
        }
    }
    return Status::failure(EBUSY, "open " + devicePath + ": lock file " + path +
                                      " keeps being taken by another program");
}

void DeviceLock::release() {
    if (path_.empty()) return;
    // Only our own lock goes: a program that wrongly took it over keeps it.
    const LockFile file = readLockFile(path_);
    if (file.owner == ::getpid()) ::unlink(path_.c_str());
    noteHeld(path_, false);
    path_.clear();
}

}  // namespace platform::uucp_lock
