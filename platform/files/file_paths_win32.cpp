/*
 * Turns code page 936 paths and UTF-8 text into the wide strings Windows calls take, and wide text
 * back into UTF-8. widePath checks the whole path with decodeCp936Char before converting it; each
 * UTF-8 helper calls the system converter twice, once to size the buffer and once to fill it.
 */
#include "platform/win32/windows_api.h"

#include "platform/codepage/codepage.h"
#include "platform/files/file_paths_win32.h"

namespace platform::files_win32 {

Result<std::wstring> widePath(const std::string& systemPath) {
    std::string_view rest = systemPath;
    while (!rest.empty()) {
        // Each step drops c.length bytes, so a valid character must report a nonzero length for
        // the loop to advance.
        const DecodedChar c = decodeCp936Char(rest);
        if (!c.valid)
            return win32::failure("open " + systemPath + " (not code page 936 text)",
                                  ERROR_NO_UNICODE_TRANSLATION);
        rest.remove_prefix(c.length);
    }
    return win32::wideFromCp936(systemPath);
}

std::wstring wideFromUtf8(std::string_view utf8) {
    // Empty input returns early because the converter fails on a zero length.
    if (utf8.empty()) return {};
    const int size = static_cast<int>(utf8.size());
    // A null buffer and size 0 make the call return the needed count; an explicit length means no
    // terminator is counted.
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
    return wide;
}

std::string utf8FromWide(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

}  // namespace platform::files_win32
