// Paths of the files room on Windows (internal): the system's code page 936
// paths and the native (UTF-8) ones become the wide names the calls take.
#pragma once

#include <string>
#include <string_view>

#include "platform/status.h"

namespace platform::files_win32 {

// A code page 936 path as a wide name. Bytes that are no code page 936
// character are refused (ERROR_NO_UNICODE_TRANSLATION) rather than turned
// into U+FFFD: that would name another file.
Result<std::wstring> widePath(const std::string& systemPath);

std::wstring wideFromUtf8(std::string_view utf8);
std::string utf8FromWide(std::wstring_view wide);

}  // namespace platform::files_win32
