/*
 * Manages the comN symlink for the lifetime of a ComBinding. Two helpers, readLink and sameDevice,
 * let checkReplaceable decide whether an existing entry may be overwritten. create then builds the
 * link under a per-process temporary name and renames it into place. The move constructor empties
 * the source's path, so only one object's destructor ever considers unlinking. The destructor
 * removes the link only while it still reads back as the target it was given.
 */
#include "tools/simulator/com_binding.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

namespace simulator {

using platform::Result;
using platform::Status;

namespace {

// Any error, including a missing entry or one that is not a symlink, yields nullopt.
std::optional<std::string> readLink(const std::string& path) {
    std::error_code error;
    std::filesystem::path target = std::filesystem::read_symlink(path, error);
    if (error) return std::nullopt;
    return target.string();
}

// Both paths are followed and compared by device and inode, so two different names for the same
// node count as one. If either stat fails, the result is false.
bool sameDevice(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Whether an existing entry at linkPath may be replaced by a link to target.
Status checkReplaceable(const std::string& linkPath, const std::string& target) {
    struct stat entry {};
    // lstat inspects the entry itself rather than what it points to. ENOENT means the name is
    // free.
    if (::lstat(linkPath.c_str(), &entry) != 0)
        return errno == ENOENT ? Status() : Status::fromErrno("lstat " + linkPath);
    if (!S_ISLNK(entry.st_mode))
        return Status::failure(kBindingTaken, linkPath + " exists and is not a binding (symlink)");
    struct stat pointee {};
    // stat follows the link. Any failure to reach the pointee is treated as dangling.
    bool dangling = ::stat(linkPath.c_str(), &pointee) != 0;
    // For example, com3 pointing at a pts that no longer exists is replaced. So is com3 already
    // pointing at our own target.
    if (dangling || sameDevice(linkPath, target)) return {};
    return Status::failure(kBindingTaken, linkPath + " is bound to " +
                                              readLink(linkPath).value_or("?") +
                                              ", a device that is present; not replacing it");
}

}  // namespace

Result<ComBinding> ComBinding::create(const std::string& directory, int com,
                                      const std::string& target) {
    std::error_code error;
    // This succeeds when the directory already exists.
    std::filesystem::create_directories(directory, error);
    if (error) return Status::failure(error.value(), directory + ": " + error.message());
    std::string linkPath = directory + "/com" + std::to_string(com);
    if (Status status = checkReplaceable(linkPath, target); !status) return status;
    // The pid suffix keeps two simulators bound to the same number from sharing one temporary
    // name.
    std::string temporary =
        directory + "/.com" + std::to_string(com) + ".sim" + std::to_string(::getpid());
    ::unlink(temporary.c_str());
    // symlink refuses an existing name, which is why a leftover temporary is removed first.
    if (::symlink(target.c_str(), temporary.c_str()) != 0)
        return Status::fromErrno("symlink " + temporary);
    // rename replaces linkPath in a single step, so the name always resolves to either the old
    // link or the new one.
    if (std::rename(temporary.c_str(), linkPath.c_str()) != 0) {
        // The status is taken before unlink runs, so the reported errno is rename's.
        Status failed = Status::fromErrno("rename " + temporary + " to " + linkPath);
        ::unlink(temporary.c_str());
        return failed;
    }
    return ComBinding(std::move(linkPath), target);
}

ComBinding::ComBinding(std::string linkPath, std::string target)
    : linkPath_(std::move(linkPath)), target_(std::move(target)) {}

ComBinding::ComBinding(ComBinding&& other) noexcept
    : linkPath_(std::exchange(other.linkPath_, std::string())), target_(std::move(other.target_)) {}

ComBinding::~ComBinding() {
    // A nullopt from readLink never equals target_, so a vanished or changed link is not touched.
    if (!linkPath_.empty() && readLink(linkPath_) == target_) ::unlink(linkPath_.c_str());
}

}  // namespace simulator
