/*
 * Reads the serial drivers' COM map from the registry and parses COM port names into numbers.
 * readValues opens the key and sizes its buffers from the key's longest value name and data. It
 * then enumerates values by index, keeps string types only and converts name and data to code page
 * 936. stringData trims the NULs registry strings may carry. comNumber stands apart and parses any
 * "COMn" text.
 */
#include "platform/win32/windows_api.h"

#include "platform/devices/serialcomm_win32.h"

namespace platform::serialcomm {

namespace {

// Registry strings may lack their terminating NUL or carry extra ones.
std::wstring stringData(const std::vector<BYTE>& bytes, DWORD size) {
    // Integer division drops an odd trailing byte: a size of 9 bytes yields 4 characters.
    std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), size / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return text;
}

}  // namespace

std::vector<Value> readValues() {
    std::vector<Value> values;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return values;
    DWORD longestName = 0, longestData = 0;
    ::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &longestName,
                       &longestData, nullptr, nullptr);
    // The key reports the longest name without its terminating NUL, which RegEnumValueW writes,
    // hence the +1; data gets one spare wide character likewise.
    std::wstring name(longestName + 1, L'\0');
    std::vector<BYTE> data(longestData + sizeof(wchar_t));
    for (DWORD index = 0;; ++index) {
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD dataSize = static_cast<DWORD>(data.size());
        DWORD type = 0;
        const LSTATUS read = ::RegEnumValueW(key, index, name.data(), &nameLength, nullptr, &type,
                                             data.data(), &dataSize);
        if (read == ERROR_MORE_DATA) {  // grew since it was asked: ask again, bigger
            name.resize(name.size() * 2 + 64);
            data.resize(data.size() * 2 + 64);
            // With the loop's ++index this retries the same value; unsigned wrap-around makes it
            // work at index 0 too.
            --index;
            continue;
        }
        if (read != ERROR_SUCCESS) break;  // ERROR_NO_MORE_ITEMS, or the key went away
        if (type != REG_SZ && type != REG_EXPAND_SZ) continue;
        values.push_back({win32::cp936FromWide(std::wstring_view(name.data(), nameLength)),
                          win32::cp936FromWide(stringData(data, dataSize))});
    }
    ::RegCloseKey(key);
    return values;
}

std::optional<int> comNumber(std::string_view name) {
    while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.remove_suffix(1);
    // Four to six characters leaves one to three digits after "COM", so the number cannot overflow
    // int.
    if (name.size() < 4 || name.size() > 6) return std::nullopt;
    for (std::size_t i = 0; i < 3; ++i)
        if (static_cast<char>(name[i] | 0x20) != "com"[i]) return std::nullopt;
    const std::string_view digits = name.substr(3);
    // The size check guarantees at least one digit here; this rejects "COM0" and "COM05".
    if (digits[0] == '0') return std::nullopt;
    int number = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + (c - '0');
    }
    if (number > kHighestNumber) return std::nullopt;
    return number;
}

}  // namespace platform::serialcomm
