// Replacing a file's content in one step: write a temporary file in the same
// directory (so the rename cannot cross file systems), fsync it, give it the
// old file's mode and DOS attributes, rename it over the old name, then
// fsync the directory so the new name itself is on disk.
//
// Two existing files are written in place instead (the content written over
// the old, the file cut to its length, then fsync): one with more than one
// hard link, since a rename would leave the other names on the old content;
// and one whose directory refuses a new file while the file itself may be
// written (a shared or managed folder), where no temporary file can be made.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/codepage/codepage.h"
#include "platform/files/file.h"

namespace platform {

namespace {

constexpr int kMaxLinkHops = 40;  // the kernel's own limit on nested links

std::string parentOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The path of the file that path names after following its links (the last
// one may point at nothing yet). A relative target is taken from the link's
// own directory.
Result<std::string> followLinks(std::string path) {
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        std::vector<char> target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
        const ssize_t size = ::readlink(path.c_str(), target.data(), target.size());
        if (size < 0) return Status::fromErrno("readlink " + utf8ToCp936(path));
        std::string next(target.data(), static_cast<std::size_t>(size));
        path = next.front() == '/' ? next : parentOf(path) + "/" + next;
    }
    return Status::fromErrno("open " + utf8ToCp936(path), ELOOP);
}

Status writeAndSync(int fd, std::string_view content, const std::string& shownPath) {
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Status::fromErrno("write " + shownPath, n < 0 ? errno : EIO);
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) return Status::fromErrno("write " + shownPath);
    return {};
}

// The old file's mode and DOS attribute word go to the new one.
Status keepModeAndAttributes(int fd, const std::string& oldPath, const struct stat& old,
                             const std::string& shownPath) {
    if (::fchmod(fd, old.st_mode & 07777) != 0) return Status::fromErrno("chmod " + shownPath);
    char value[64];
    const ssize_t size = ::getxattr(oldPath.c_str(), "user.DOSATTRIB", value, sizeof value);
    if (size > 0) (void)::fsetxattr(fd, "user.DOSATTRIB", value, static_cast<std::size_t>(size), 0);
    return {};
}

// A new file ".name.<pid>.<n>" in path's directory, made with the mode a
// new file gets (0666 less the umask, as the kernel applies it); -1 and
// errno when it cannot be made.
int createBeside(const std::string& path, std::string& temporary) {
    static std::atomic<unsigned> counter{0};
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = parentOf(path) + "/." + name + "." + std::to_string(::getpid()) + "." +
                    std::to_string(counter.fetch_add(1));
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// The content over the old file's bytes, then cut to its length: the file
// keeps its inode, its links, its owner and its attributes.
Status writeInPlace(const std::string& path, std::string_view content,
                    const std::string& shownPath) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return Status::fromErrno("open " + shownPath);
    Status status = writeAndSync(fd, content, shownPath);
    if (status.ok() && ::ftruncate(fd, static_cast<off_t>(content.size())) != 0)
        status = Status::fromErrno("write " + shownPath);
    if (status.ok() && ::fsync(fd) != 0) status = Status::fromErrno("write " + shownPath);
    if (::close(fd) != 0 && status.ok()) status = Status::fromErrno("close " + shownPath);
    return status;
}

// The directory refused the temporary file for want of permission; a full
// disk or a read-only file system is no reason to give up the safe way.
bool directoryRefusesNewFiles(int error) { return error == EACCES || error == EPERM; }

void syncDirectory(const std::string& directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

}  // namespace

Status replaceFileContent(const std::string& systemPath, std::string_view content) {
    const std::string shownPath = systemPath;
    const Result<std::string> target = followLinks(cp936ToUtf8(systemPath));
    if (!target) return target.status();
    const std::string& path = target.value();
    struct stat old {};
    const bool exists = ::stat(path.c_str(), &old) == 0;
    if (exists && (old.st_mode & S_IWUSR) == 0) return Status::fromErrno("open " + shownPath, EACCES);
    if (exists && !S_ISREG(old.st_mode)) return Status::fromErrno("open " + shownPath, EISDIR);

    if (exists && old.st_nlink > 1) return writeInPlace(path, content, shownPath);

    std::string temporary;
    const int fd = createBeside(path, temporary);
    if (fd < 0 && exists && directoryRefusesNewFiles(errno))
        return writeInPlace(path, content, shownPath);
    if (fd < 0) return Status::fromErrno("open " + shownPath);
    Status status = writeAndSync(fd, content, shownPath);
    if (status.ok() && exists) status = keepModeAndAttributes(fd, path, old, shownPath);
    if (::close(fd) != 0 && status.ok()) status = Status::fromErrno("close " + shownPath);
    if (status.ok() && ::rename(temporary.c_str(), path.c_str()) != 0)
        status = Status::fromErrno("rename " + shownPath);
    if (!status.ok()) {
        ::unlink(temporary.c_str());
        return status;
    }
    syncDirectory(parentOf(path));
    return {};
}

}  // namespace platform
