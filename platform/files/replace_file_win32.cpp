// Replacing a file's content in one step on Windows: write a new file in the
// same directory (so the move cannot cross volumes), flush it to the disk,
// then let ReplaceFileW put it in the old one's place. ReplaceFileW keeps
// what belongs to the old file (its attributes, hidden and archive among
// them, its creation time and security) and is the system's own atomic
// replace. Where it cannot (some network and FAT volumes answer
// ERROR_INVALID_PARAMETER or ERROR_NOT_SUPPORTED), the new file gets the
// old one's attributes and MoveFileExW with MOVEFILE_REPLACE_EXISTING |
// MOVEFILE_WRITE_THROUGH moves it over. A path that is a symbolic link
// replaces the file it points to: the final path is asked of the system.
#include "platform/win32/windows_api.h"

#include <atomic>
#include <string>

#include "platform/files/file.h"
#include "platform/files/file_paths_win32.h"

namespace platform {

namespace {

using win32::failure;
using win32::UniqueHandle;

// The file the path names after its links, or the path itself when it does
// not exist yet (or the system cannot say).
std::wstring finalPath(const std::wstring& path) {
    UniqueHandle file(::CreateFileW(path.c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid()) return path;
    std::wstring final(MAX_PATH, L'\0');
    DWORD length = ::GetFinalPathNameByHandleW(file.get(), final.data(),
                                               static_cast<DWORD>(final.size()), 0);
    if (length >= final.size()) {
        final.resize(length + 1);
        length = ::GetFinalPathNameByHandleW(file.get(), final.data(),
                                             static_cast<DWORD>(final.size()), 0);
    }
    if (length == 0 || length >= final.size()) return path;
    final.resize(length);
    return final;
}

std::wstring directoryOf(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? L"." : path.substr(0, slash);
}

// A new file ".name.<pid>.<n>" beside path; invalid when it cannot be made.
UniqueHandle createBeside(const std::wstring& path, std::wstring& temporary) {
    static std::atomic<unsigned> counter{0};
    const std::size_t slash = path.find_last_of(L"\\/");
    const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = directoryOf(path) + L"\\." + name + L"." +
                    std::to_wstring(::GetCurrentProcessId()) + L"." +
                    std::to_wstring(counter.fetch_add(1));
        UniqueHandle file(::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file.valid() || ::GetLastError() != ERROR_FILE_EXISTS) return file;
    }
    return UniqueHandle();
}

Status writeAndFlush(HANDLE file, std::string_view content, const std::string& shownPath) {
    std::size_t done = 0;
    while (done < content.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(content.size() - done, 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(file, content.data() + done, chunk, &written, nullptr))
            return failure("write " + shownPath);
        if (written == 0) return failure("write " + shownPath, ERROR_WRITE_FAULT);
        done += written;
    }
    if (!::FlushFileBuffers(file)) return failure("write " + shownPath);
    return {};
}

bool replaceUnsupported(DWORD error) {
    return error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED ||
           error == ERROR_INVALID_FUNCTION || error == ERROR_CALL_NOT_IMPLEMENTED;
}

// The new file takes the old one's place; oldAttributes is INVALID_FILE_ATTRIBUTES
// when there was no old file.
Status moveIntoPlace(const std::wstring& temporary, const std::wstring& target, DWORD oldAttributes,
                     const std::string& shownPath) {
    if (oldAttributes != INVALID_FILE_ATTRIBUTES) {
        // ReplaceFileW gives the new file the old one's attributes on
        // Windows; Wine's moves the new file over as it is (the hidden bit
        // lost). Given here beforehand, they are kept on both.
        ::SetFileAttributesW(temporary.c_str(), oldAttributes);
        if (::ReplaceFileW(target.c_str(), temporary.c_str(), nullptr,
                           REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
            return {};
        const DWORD error = ::GetLastError();
        if (!replaceUnsupported(error)) return failure("replace " + shownPath, error);
    }
    if (!::MoveFileExW(temporary.c_str(), target.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return failure("rename " + shownPath);
    return {};
}

}  // namespace

Status replaceFileContent(const std::string& systemPath, std::string_view content) {
    const std::string& shownPath = systemPath;
    const Result<std::wstring> wide = files_win32::widePath(systemPath);
    if (!wide) return wide.status();
    const std::wstring target = finalPath(wide.value());
    const DWORD oldAttributes = ::GetFileAttributesW(target.c_str());
    if (oldAttributes != INVALID_FILE_ATTRIBUTES) {
        if (oldAttributes & FILE_ATTRIBUTE_READONLY)
            return failure("open " + shownPath, ERROR_ACCESS_DENIED);
        if (oldAttributes & FILE_ATTRIBUTE_DIRECTORY)
            return failure("open " + shownPath, ERROR_DIRECTORY);
    }

    std::wstring temporary;
    UniqueHandle file = createBeside(target, temporary);
    if (!file.valid()) return failure("open " + shownPath);
    Status status = writeAndFlush(file.get(), content, shownPath);
    file.reset();
    if (status.ok()) status = moveIntoPlace(temporary, target, oldAttributes, shownPath);
    if (!status.ok()) ::DeleteFileW(temporary.c_str());
    return status;
}

}  // namespace platform
