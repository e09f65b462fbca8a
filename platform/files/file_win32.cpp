// Files on Windows: wide-character calls throughout, so a name holds any
// character of code page 936 whatever the system's ANSI code page is, and
// the attributes are the file's own (read-only 0x01 and hidden 0x02 are
// FILE_ATTRIBUTE_READONLY and FILE_ATTRIBUTE_HIDDEN).
#include "platform/win32/windows_api.h"

#include <limits>
#include <string>
#include <utility>

#include "platform/codepage/codepage.h"
#include "platform/files/file.h"
#include "platform/files/file_paths_win32.h"

namespace platform {

namespace {

using win32::failure;

constexpr DWORD kStatusBits = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;

// Seconds since 1970 of a FILETIME (100 ns steps since 1601).
std::int64_t unixSeconds(const FILETIME& time) {
    const std::uint64_t ticks = std::uint64_t{time.dwHighDateTime} << 32 | time.dwLowDateTime;
    constexpr std::uint64_t kTicksFrom1601To1970 = 116444736000000000ull;
    return static_cast<std::int64_t>((ticks - kTicksFrom1601To1970) / 10000000ull);
}

HANDLE asHandle(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }

}  // namespace

Result<FileStatus> getFileStatus(const std::string& systemPath) {
    const Result<std::wstring> path = files_win32::widePath(systemPath);
    if (!path) return path.status();
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(path.value().c_str(), GetFileExInfoStandard, &data))
        return failure("stat " + systemPath);
    FileStatus status;
    status.size = std::uint64_t{data.nFileSizeHigh} << 32 | data.nFileSizeLow;
    status.modifiedTime = unixSeconds(data.ftLastWriteTime);
    status.attributes = data.dwFileAttributes & kStatusBits;
    return status;
}

// The other attribute bits (archive, system, ...) stay as they are; a file
// left with none is FILE_ATTRIBUTE_NORMAL, the one value that means so.
Status setFileStatus(const std::string& systemPath, const FileStatus& status) {
    const Result<std::wstring> path = files_win32::widePath(systemPath);
    if (!path) return path.status();
    const DWORD old = ::GetFileAttributesW(path.value().c_str());
    if (old == INVALID_FILE_ATTRIBUTES) return failure("stat " + systemPath);
    DWORD wanted = (old & ~kStatusBits) | (status.attributes & kStatusBits);
    if (wanted == old) return {};
    if (wanted == 0) wanted = FILE_ATTRIBUTE_NORMAL;
    if (!::SetFileAttributesW(path.value().c_str(), wanted))
        return failure("set attributes of " + systemPath);
    return {};
}

std::string absolutePath(const std::string& systemPath) {
    const Result<std::wstring> path = files_win32::widePath(systemPath);
    if (!path) return systemPath;
    const DWORD needed = ::GetFullPathNameW(path.value().c_str(), 0, nullptr, nullptr);
    if (needed == 0) return systemPath;
    std::wstring full(needed, L'\0');
    const DWORD length = ::GetFullPathNameW(path.value().c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) return systemPath;
    full.resize(length);
    return win32::cp936FromWide(full);
}

File::~File() {
    if (isOpen()) ::CloseHandle(asHandle(handle_));
}

File::File(File&& other) noexcept
    : handle_(std::exchange(other.handle_, kNoHandle)), path_(std::move(other.path_)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (isOpen()) ::CloseHandle(asHandle(handle_));
        handle_ = std::exchange(other.handle_, kNoHandle);
        path_ = std::move(other.path_);
    }
    return *this;
}

Result<File> File::open(const std::string& systemPath, Mode mode) {
    const Result<std::wstring> path = files_win32::widePath(systemPath);
    if (!path) return path.status();
    return open(NativePath{files_win32::utf8FromWide(path.value())}, mode);
}

// CreateWrite opens with OPEN_ALWAYS and then truncates: CREATE_ALWAYS
// refuses (access denied) a file that has the hidden attribute unless the
// same attribute is asked for, and a hidden file must be writable like any.
Result<File> File::open(const NativePath& nativePath, Mode mode) {
    const std::wstring path = files_win32::wideFromUtf8(nativePath.bytes);
    const std::string shownPath = win32::cp936FromWide(path);
    const bool write = mode == Mode::CreateWrite;
    HANDLE handle = ::CreateFileW(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  write ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                  nullptr);
    if (handle == INVALID_HANDLE_VALUE) return failure("open " + shownPath);
    File file;
    file.handle_ = reinterpret_cast<std::intptr_t>(handle);
    file.path_ = shownPath;
    if (write && !::SetEndOfFile(handle)) return failure("open " + shownPath);
    return file;
}

Result<File> File::openRegular(const std::string& systemPath) {
    const Result<std::wstring> path = files_win32::widePath(systemPath);
    if (!path) return path.status();
    return openRegular(NativePath{files_win32::utf8FromWide(path.value())});
}

// A directory is refused by its attributes before any open; anything that
// opens but is no disk file (a pipe, a console, a serial port) by its type.
// Opening a named pipe with no server fails at once on Windows, so nothing
// here can block.
Result<File> File::openRegular(const NativePath& nativePath) {
    const std::wstring path = files_win32::wideFromUtf8(nativePath.bytes);
    const std::string shownPath = win32::cp936FromWide(path);
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return Status::failure(ERROR_DIRECTORY, "open " + shownPath + ": a directory");
    Result<File> file = open(nativePath, Mode::Read);
    if (!file) return file;
    if (::GetFileType(asHandle(file.value().handle_)) != FILE_TYPE_DISK)
        return Status::failure(ERROR_BAD_FILE_TYPE, "open " + shownPath + ": not a regular file");
    return file;
}

Result<std::size_t> File::read(void* buffer, std::size_t size) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    DWORD got = 0;
    if (!::ReadFile(asHandle(handle_), buffer, chunk, &got, nullptr)) return failure("read " + path_);
    return static_cast<std::size_t>(got);
}

Status File::writeAll(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(asHandle(handle_), bytes, chunk, &written, nullptr))
            return failure("write " + path_);
        if (written == 0) return failure("write " + path_, ERROR_WRITE_FAULT);
        bytes += written;
        size -= written;
    }
    return {};
}

Status File::flushToDisk() {
    if (!::FlushFileBuffers(asHandle(handle_))) return failure("write " + path_);
    return {};
}

Status File::seek(std::uint64_t offsetFromStart) {
    if (offsetFromStart > static_cast<std::uint64_t>(std::numeric_limits<LONGLONG>::max()))
        return failure("seek " + path_, ERROR_NEGATIVE_SEEK);
    LARGE_INTEGER offset{};
    offset.QuadPart = static_cast<LONGLONG>(offsetFromStart);
    if (!::SetFilePointerEx(asHandle(handle_), offset, nullptr, FILE_BEGIN))
        return failure("seek " + path_);
    return {};
}

Result<std::uint64_t> File::length() const {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(asHandle(handle_), &size)) return failure("stat " + path_);
    return static_cast<std::uint64_t>(size.QuadPart);
}

Status File::close() {
    if (!isOpen()) return {};
    if (!::CloseHandle(asHandle(std::exchange(handle_, kNoHandle)))) return failure("close " + path_);
    return {};
}

}  // namespace platform
