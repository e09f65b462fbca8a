/*
 * Converts between the system's UTF-16 and code page 936 by way of UTF-8, turns Win32 error
 * numbers into the layer's Status with the system's own message, and converts UTF-8 to UTF-16
 * through MultiByteToWideChar.
 */
#include "platform/win32/windows_api.h"

#include <string>

#include "platform/codepage/codepage.h"

namespace platform::win32 {

namespace {

std::string utf8FromWide(std::wstring_view text) {
    std::string utf8;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // A high surrogate followed by a low one forms one code point: D83D DE00 gives 0x10000
            // + (0x3D << 10) + 0x200 = 0x1F600, and the low unit is consumed.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;  // a lone surrogate
        }
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else if (c < 0x800) {
            // Two bytes carry up to 11 bits: U+00E9 gives 0xC3 0xA9.
            utf8 += static_cast<char>(0xC0 | c >> 6);
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            utf8 += static_cast<char>(0xE0 | c >> 12);
            utf8 += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            utf8 += static_cast<char>(0xF0 | c >> 18);
            utf8 += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            utf8 += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return utf8;
}

}  // namespace

Status failure(std::string_view what, DWORD error) {
    std::string text(what);
    text += ": ";
    text += systemMessage(error);
    text += " (error " + std::to_string(error) + ")";
    return Status::failure(static_cast<int>(error), std::move(text));
}

std::wstring wideFromCp936(std::string_view text) {
    std::wstring wide;
    wide.reserve(text.size());
    for (const char32_t c : cp936ToUtf32(text)) wide.push_back(static_cast<wchar_t>(c));
    return wide;
}

std::string cp936FromWide(std::wstring_view text) { return utf8ToCp936(utf8FromWide(text)); }

std::string systemMessage(DWORD error) {
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address through the
    // pointer passed in place of a buffer, which is why it is freed with LocalFree; language 0
    // lets the system choose.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length > 0 && buffer != nullptr ? std::wstring(buffer, length) : L"";
    if (buffer != nullptr) ::LocalFree(buffer);
    // The system's messages end in a line break; an unknown error leaves the text, and so the
    // result, empty.
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
        text.pop_back();
    return cp936FromWide(text);
}

std::wstring wideFromUtf8(std::string_view utf8) {
    const int size = static_cast<int>(utf8.size());
    // The first call only measures; an empty or failed conversion gives n 0 and an empty result.
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), n);
    return wide;
}

}  // namespace platform::win32
