// A file with status and the hidden attribute.
//
// File is an owning handle (move-only, closed by its destructor). Status
// attributes use the bit values callers were written against: 0x01 read-only
// and 0x02 hidden. On Windows they are the file's own attributes
// (FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_HIDDEN). On Linux read-only is
// the lack of write permission and hidden is kept in the extended attribute
// user.DOSATTRIB, the convention Samba and Wine use (silently not kept where
// the file system has no extended attributes). Failures come back as
// Status/Result with the system's message; the code is errno on Linux and
// the Win32 error on Windows. Paths are in code page 936, as every text of
// the system: Linux makes them UTF-8 names, Windows wide (UTF-16) ones, and
// a path whose bytes are not valid code page 936 is refused on Windows
// rather than guessed at. A NativePath is already the file system's own
// name (a name the user picked may hold characters code page 936 lacks):
// Linux takes its bytes unchanged, Windows reads them as UTF-8.
// Messages name the file in code page 936, for the window to show.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace platform {

// A path as the file system spells it, byte for byte.
struct NativePath {
    std::string bytes;
};

inline constexpr std::uint32_t kAttrReadOnly = 0x01;
inline constexpr std::uint32_t kAttrHidden = 0x02;

struct FileStatus {
    std::uint64_t size = 0;
    std::int64_t modifiedTime = 0;  // seconds since the epoch
    std::uint32_t attributes = 0;
};

// Reads a file's status; a failure (absent, unreadable) when it cannot.
Result<FileStatus> getFileStatus(const std::string& path);
// Writes the attributes of status (read-only and hidden); size and time are
// not touched.
Status setFileStatus(const std::string& path, const FileStatus& status);

// Replaces the file's whole content so that a failure at any point (disk
// full, the process killed, power lost) leaves the old file whole: the text
// goes to a new file beside it, reaches the disk, and then takes the old
// one's place. The file keeps its permission bits and attributes; where the
// path is a symbolic link, the file it points to is replaced, not the link.
// A read-only file (see the attributes above) is not replaced: EACCES on
// Linux, ERROR_ACCESS_DENIED on Windows. Windows replaces with ReplaceFileW
// (which keeps the old file's attributes, the hidden one among them) and
// falls back to MoveFileExW where the file system cannot. Where the
// replace cannot be done the content is written over the old file in
// place (then fsync), without that guarantee: a file with more than one
// hard link (all its names keep seeing it), and a writable file in a
// directory that refuses new files (no temporary file can be made there).
Status replaceFileContent(const std::string& path, std::string_view content);

// The path made absolute against the working directory (code page 936),
// for naming a file to the user; unchanged when it is absolute already or
// the working directory cannot be read.
std::string absolutePath(const std::string& path);

class File {
public:
    enum class Mode { Read, CreateWrite };  // CreateWrite truncates
    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    static Result<File> open(const std::string& path, Mode mode);
    static Result<File> open(const NativePath& path, Mode mode);
    // Opens for reading a regular file only, without blocking on the way: a
    // FIFO with no writer, a device or a directory is refused (EISDIR for a
    // directory, EINVAL for anything else that is not a regular file).
    static Result<File> openRegular(const std::string& path);
    static Result<File> openRegular(const NativePath& path);
    bool isOpen() const { return handle_ != kNoHandle; }

    // Up to size bytes; fewer at the end of the file, 0 at the end.
    Result<std::size_t> read(void* buffer, std::size_t size);
    // All size bytes, or a failure.
    Status writeAll(const void* data, std::size_t size);
    // What was written reaches the device (Linux: fdatasync; Windows:
    // FlushFileBuffers), so a crash or a removed drive keeps it.
    Status flushToDisk();
    Status seek(std::uint64_t offsetFromStart);
    Result<std::uint64_t> length() const;
    Status close();  // closing a closed file succeeds

private:
    // Linux: the file descriptor; Windows: the HANDLE's value. -1 is none on
    // both (INVALID_HANDLE_VALUE is -1).
    static constexpr std::intptr_t kNoHandle = -1;
    int fd() const { return static_cast<int>(handle_); }
    std::intptr_t handle_ = kNoHandle;
    std::string path_;  // names the file in failure messages
};

}  // namespace platform
