// Status attributes on a POSIX file system.
//
// Read-only is the owner's write permission: a file without S_IWUSR is
// read-only; setting read-only clears every write bit, clearing it gives the
// owner the write bit back (group and other stay as they are).
//
// Hidden lives in the extended attribute user.DOSATTRIB, where Samba and Wine
// keep the DOS attribute word. Samba 4 stores an NDR blob there (xattr_DOSATTRIB:
// a NUL-terminated "0x.." text, then a version and binary fields), Samba 3 and
// Wine store only the text "0x%x" with no NUL. Both Samba's reader (which takes
// a blob that ends after the text as the old form) and Wine's (which reads at
// most 10 bytes and wants nothing but "0x" and hex digits) accept the bare
// text, and Wine cannot read the binary blob, so we write the bare text, as
// Wine does. Reading takes the leading "0x.." text, which both forms begin
// with. Other bits found there (archive, system) are kept; when no bit is
// left, the attribute is removed. Where the file system keeps no extended
// attributes (ENOTSUP), hidden is silently not kept.
#include "platform/files/file.h"

#include "platform/codepage/codepage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

namespace {

constexpr const char* kDosAttribName = "user.DOSATTRIB";

bool noExtendedAttribute(int error) {
    return error == ENODATA || error == ENOTSUP || error == EOPNOTSUPP;
}

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The attribute word of a DOSATTRIB value: its leading "0x" hex text, 0 when
// it has none.
std::uint32_t parseDosAttrib(std::string_view value) {
    value = value.substr(0, value.find('\0'));
    if (value.size() < 3 || value[0] != '0' || (value[1] != 'x' && value[1] != 'X')) return 0;
    std::uint32_t word = 0;
    for (const char c : value.substr(2)) {
        const int digit = hexDigitValue(c);
        if (digit < 0) break;
        word = (word << 4) | static_cast<std::uint32_t>(digit);
    }
    return word;
}

// The file system's names are UTF-8; the system's paths are code page 936.
std::string nativePath(const std::string& systemPath) { return cp936ToUtf8(systemPath); }

// The DOS attribute word kept for path; 0 when there is none, the file system
// keeps none, or it may not be read (no read permission).
Result<std::uint32_t> readDosAttributes(const std::string& path) {
    for (int attempt = 0; attempt < 3; ++attempt) {  // the value may grow between the two calls
        const ssize_t size = ::getxattr(path.c_str(), kDosAttribName, nullptr, 0);
        if (size < 0) break;
        std::vector<char> value(static_cast<std::size_t>(size));
        const ssize_t got = ::getxattr(path.c_str(), kDosAttribName, value.data(), value.size());
        if (got >= 0) return parseDosAttrib({value.data(), static_cast<std::size_t>(got)});
        if (errno != ERANGE) break;
    }
    if (noExtendedAttribute(errno) || errno == EACCES || errno == EPERM) return 0u;
    return Status::fromErrno("read attributes of " + path);
}

Status writeDosAttributes(const std::string& path, std::uint32_t word) {
    int result = 0;
    if (word == 0) {
        result = ::removexattr(path.c_str(), kDosAttribName);
    } else {
        char text[16];
        const int length = std::snprintf(text, sizeof text, "0x%x", word);
        result =
            ::setxattr(path.c_str(), kDosAttribName, text, static_cast<std::size_t>(length), 0);
    }
    if (result != 0 && !noExtendedAttribute(errno)) {
        return Status::fromErrno("set attributes of " + path);
    }
    return {};
}

constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

Status changeMode(const std::string& path, mode_t from, mode_t to) {
    if (from == to) return {};
    if (::chmod(path.c_str(), to) != 0) return Status::fromErrno("chmod " + path);
    return {};
}

}  // namespace

Result<FileStatus> getFileStatus(const std::string& systemPath) {
    const std::string path = nativePath(systemPath);
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return Status::fromErrno("stat " + path);
    const auto dosWord = readDosAttributes(path);
    if (!dosWord) return dosWord.status();

    FileStatus status;
    status.size = static_cast<std::uint64_t>(info.st_size);
    status.modifiedTime = static_cast<std::int64_t>(info.st_mtim.tv_sec);
    if ((info.st_mode & S_IWUSR) == 0) status.attributes |= kAttrReadOnly;
    status.attributes |= dosWord.value() & kAttrHidden;
    return status;
}

// Changing an extended attribute takes write permission, even for the owner,
// so a read-only file is made writable for the owner while its hidden bit
// changes, and gets its final mode after.
Status setFileStatus(const std::string& systemPath, const FileStatus& status) {
    const std::string path = nativePath(systemPath);
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return Status::fromErrno("stat " + path);
    const auto dosWord = readDosAttributes(path);
    if (!dosWord) return dosWord.status();

    const std::uint32_t wantedWord = (status.attributes & kAttrHidden) != 0
                                         ? (dosWord.value() | kAttrHidden)
                                         : (dosWord.value() & ~kAttrHidden);
    const mode_t originalMode = info.st_mode & 07777;
    const mode_t wantedMode = (status.attributes & kAttrReadOnly) != 0
                                  ? (originalMode & ~kWriteBits)
                                  : (originalMode | S_IWUSR);
    mode_t mode = originalMode;
    if (wantedWord != dosWord.value()) {
        if (Status done = changeMode(path, mode, mode | S_IWUSR); !done) return done;
        mode |= S_IWUSR;
        if (Status done = writeDosAttributes(path, wantedWord); !done) {
            changeMode(path, mode, originalMode);  // the failure reported is the attribute's
            return done;
        }
    }
    return changeMode(path, mode, wantedMode);
}

File::~File() {
    if (isOpen()) ::close(fd());
}

File::File(File&& other) noexcept
    : handle_(std::exchange(other.handle_, kNoHandle)), path_(std::move(other.path_)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (isOpen()) ::close(fd());
        handle_ = std::exchange(other.handle_, kNoHandle);
        path_ = std::move(other.path_);
    }
    return *this;
}

std::string absolutePath(const std::string& systemPath) {
    if (!systemPath.empty() && systemPath.front() == '/') return systemPath;
    std::string directory(4096, '\0');
    if (::getcwd(directory.data(), directory.size()) == nullptr) return systemPath;
    directory.resize(std::char_traits<char>::length(directory.c_str()));
    return utf8ToCp936(directory) + (directory == "/" ? "" : "/") + systemPath;
}

Result<File> File::open(const std::string& systemPath, Mode mode) {
    return open(NativePath{nativePath(systemPath)}, mode);
}

Result<File> File::open(const NativePath& path, Mode mode) {
    const int flags = mode == Mode::Read ? O_RDONLY : (O_WRONLY | O_CREAT | O_TRUNC);
    const int fd = ::open(path.bytes.c_str(), flags | O_CLOEXEC, 0666);
    // Messages are shown by the window, in code page 936.
    const std::string shownPath = utf8ToCp936(path.bytes);
    if (fd < 0) return Status::fromErrno("open " + shownPath);
    File file;
    file.handle_ = fd;
    file.path_ = shownPath;
    return file;
}

Result<File> File::openRegular(const std::string& systemPath) {
    return openRegular(NativePath{nativePath(systemPath)});
}

// O_NONBLOCK keeps the open of a FIFO without a writer (or of a device that
// waits for its line) from hanging; a regular file ignores the flag, and it
// is cleared again before the file is handed out.
Result<File> File::openRegular(const NativePath& path) {
    const std::string shownPath = utf8ToCp936(path.bytes);
    const int fd = ::open(path.bytes.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return Status::fromErrno("open " + shownPath);
    File file;
    file.handle_ = fd;
    file.path_ = shownPath;
    struct stat info {};
    if (::fstat(fd, &info) != 0) return Status::fromErrno("stat " + shownPath);
    if (S_ISDIR(info.st_mode)) return Status::fromErrno("open " + shownPath, EISDIR);
    if (!S_ISREG(info.st_mode))
        return Status::failure(EINVAL, "open " + shownPath + ": not a regular file");
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return Status::fromErrno("open " + shownPath);
    return file;
}

Result<std::size_t> File::read(void* buffer, std::size_t size) {
    ssize_t got = 0;
    do {
        got = ::read(fd(), buffer, size);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return Status::fromErrno("read " + path_);
    return static_cast<std::size_t>(got);
}

Status File::writeAll(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd(), bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return Status::fromErrno("write " + path_, written < 0 ? errno : EIO);
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return {};
}

Status File::flushToDisk() {
    // EINVAL: a device or pipe that has nothing to synchronise.
    while (::fdatasync(fd()) != 0) {
        if (errno == EINVAL) break;
        if (errno != EINTR) return Status::fromErrno("write " + path_);
    }
    return {};
}

Status File::seek(std::uint64_t offsetFromStart) {
    if (offsetFromStart > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
        return Status::fromErrno("seek " + path_, EINVAL);
    }
    if (::lseek(fd(), static_cast<off_t>(offsetFromStart), SEEK_SET) < 0) {
        return Status::fromErrno("seek " + path_);
    }
    return {};
}

Result<std::uint64_t> File::length() const {
    struct stat info {};
    if (::fstat(fd(), &info) != 0) return Status::fromErrno("stat " + path_);
    return static_cast<std::uint64_t>(info.st_size);
}

// Closing an already closed file succeeds. A failed close has released the
// descriptor all the same (Linux), but data written may be lost: say so.
Status File::close() {
    if (!isOpen()) return {};
    const int result = ::close(static_cast<int>(std::exchange(handle_, kNoHandle)));
    if (result != 0) return Status::fromErrno("close " + path_);
    return {};
}

}  // namespace platform
