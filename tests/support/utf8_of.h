// The UTF-8 bytes of one character of the Basic Multilingual Plane, for the
// code page tests that walk every character (no library call in between, so
// the bytes are exactly those of the character asked).
#pragma once

#include <string>

namespace testing_support {

inline std::string utf8Of(char32_t c) {
    std::string bytes;
    if (c < 0x80) {
        bytes += static_cast<char>(c);
    } else if (c < 0x800) {
        bytes += static_cast<char>(0xC0 | c >> 6);
        bytes += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        bytes += static_cast<char>(0xE0 | c >> 12);
        bytes += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        bytes += static_cast<char>(0x80 | (c & 0x3F));
    }
    return bytes;
}

}  // namespace testing_support
