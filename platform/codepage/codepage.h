// Code page 936 (GBK) to and from Unicode.
//
// Decoding is lenient: a byte that does not start a valid character of the
// code page becomes U+FFFD and consumes exactly one byte, so every byte is
// accounted for and none is dropped silently. 0x80 is the euro sign, as on
// Windows. Encoding turns a character the code page lacks into '?'.
// Conversion tables are built once on first use from the C library's iconv;
// every function is thread-safe after that.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

inline constexpr char32_t kReplacementChar = 0xFFFD;

struct DecodedChar {
    char32_t codepoint;  // kReplacementChar when the bytes are not valid
    std::size_t length;  // bytes consumed: 1 or 2 (never 0 for non-empty input)
    bool valid;
};

// Decodes the character at the start of bytes (bytes must not be empty).
DecodedChar decodeCp936Char(std::string_view bytes);
// True when b is a lead byte (0x81..0xFE) of a double-byte character.
constexpr bool isCp936LeadByte(unsigned char b) { return b >= 0x81 && b <= 0xFE; }

std::u32string cp936ToUtf32(std::string_view bytes);
std::string cp936ToUtf8(std::string_view bytes);
std::string utf8ToCp936(std::string_view utf8);

}  // namespace platform
