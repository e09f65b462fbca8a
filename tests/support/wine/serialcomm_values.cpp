/*
 * Keeps a list of the tags this object wrote under the SERIALCOMM key, and each call opens and
 * closes the key by itself. setString turns the text into UTF-16 and hands it to setRaw, which
 * records a tag once, after the first successful write. remove forgets the tag even when the
 * delete fails, and the destructor removes every tag still recorded.
 */
#include <windows.h>

#include <algorithm>

#include "tests/support/wine/serialcomm_values.h"

namespace testing_support {

namespace {

// Each byte becomes one wide character, so only ASCII text keeps its meaning.
std::wstring wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// The key is volatile: the system makes it anew at each start.
HKEY openKey() {
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, nullptr,
                          REG_OPTION_VOLATILE, KEY_SET_VALUE | KEY_QUERY_VALUE, nullptr, &key,
                          nullptr) != ERROR_SUCCESS)
        return nullptr;
    return key;
}

}  // namespace

SerialCommValues::~SerialCommValues() {
    // This loops over a copy, because remove erases from tags_ while the loop runs.
    for (const std::string& tag : std::vector<std::string>(tags_)) remove(tag);
}

bool SerialCommValues::setRaw(const std::string& tag, unsigned long type,
                              const std::vector<std::uint8_t>& bytes) {
    HKEY key = openKey();
    if (key == nullptr) return false;
    const LSTATUS set = ::RegSetValueExW(key, wide(valueName(tag)).c_str(), 0, type, bytes.data(),
                                         static_cast<DWORD>(bytes.size()));
    ::RegCloseKey(key);
    if (set == ERROR_SUCCESS && std::find(tags_.begin(), tags_.end(), tag) == tags_.end())
        tags_.push_back(tag);
    return set == ERROR_SUCCESS;
}

bool SerialCommValues::setString(const std::string& tag, const std::string& data) {
    const std::wstring text = wide(data);
    // The range ends one past the terminator, so the stored data includes the null: "COM3" gives
    // 10 bytes.
    std::vector<std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.c_str()),
                                    reinterpret_cast<const std::uint8_t*>(text.c_str() + text.size() + 1));
    return setRaw(tag, REG_SZ, bytes);
}

bool SerialCommValues::remove(const std::string& tag) {
    HKEY key = openKey();
    if (key == nullptr) return false;
    const LSTATUS deleted = ::RegDeleteValueW(key, wide(valueName(tag)).c_str());
    ::RegCloseKey(key);
    tags_.erase(std::remove(tags_.begin(), tags_.end(), tag), tags_.end());
    return deleted == ERROR_SUCCESS;
}

bool SerialCommValues::removeMachinePorts() {
    HKEY key = openKey();
    if (key == nullptr) return false;
    const std::wstring ours = wide(valueName(""));
    std::vector<std::wstring> others;
    // Names are collected first and deleted later, since deleting during the walk would shift the
    // indexes.
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        DWORD length = 256;
        if (::RegEnumValueW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        // A rfind at position 0 is a prefix test against the name made from an empty tag.
        if (std::wstring(name, length).rfind(ours, 0) != 0) others.emplace_back(name, length);
    }
    bool all = true;
    for (const std::wstring& name : others)
        all = ::RegDeleteValueW(key, name.c_str()) == ERROR_SUCCESS && all;
    ::RegCloseKey(key);
    return all;
}

}  // namespace testing_support
