#include "platform/codepage/codepage.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using platform::cp936ToUtf32;
using platform::cp936ToUtf8;
using platform::decodeCp936Char;
using platform::kReplacementChar;
using platform::utf8ToCp936;
using namespace std::string_literals;

// "打开串口" in code page 936 (checked with iconv -t CP936).
const std::string kOpenPortGbk = "\xB4\xF2\xBF\xAA\xB4\xAE\xBF\xDA";

// First in the file, so that it is the first use of the tables in this
// program: threads racing to build them must each see the whole table.
TEST(Codepage, FirstUseFromSeveralThreadsAtOnce) {
    std::vector<std::u32string> results(4);
    std::vector<std::thread> threads;
    for (auto& result : results) {
        threads.emplace_back([&result] { result = cp936ToUtf32(kOpenPortGbk); });
    }
    for (auto& thread : threads) thread.join();
    for (const auto& result : results) EXPECT_EQ(result, U"打开串口");
}

TEST(Codepage, AsciiIsItself) {
    for (unsigned byte = 0; byte < 0x80; ++byte) {
        const std::string single(1, static_cast<char>(byte));
        const auto decoded = decodeCp936Char(single);
        EXPECT_EQ(decoded.codepoint, byte);
        EXPECT_EQ(decoded.length, 1u);
        EXPECT_TRUE(decoded.valid);
        EXPECT_EQ(utf8ToCp936(single), single);
    }
    EXPECT_EQ(cp936ToUtf8("Hello, COM1\r\n"), "Hello, COM1\r\n");
}

TEST(Codepage, ChineseTextRoundTrip) {
    EXPECT_EQ(utf8ToCp936("打开串口"), kOpenPortGbk);
    EXPECT_EQ(cp936ToUtf8(kOpenPortGbk), "打开串口");
    EXPECT_EQ(cp936ToUtf32(kOpenPortGbk), U"打开串口");
    const std::string mixed = "波特率:115200,当前串口已被占用!";
    EXPECT_EQ(cp936ToUtf8(utf8ToCp936(mixed)), mixed);
}

TEST(Codepage, LenientDecodingAccountsForEveryByte) {
    struct Case {
        std::string bytes;
        std::u32string expected;
    };
    const Case cases[] = {
        {"\x80"s, U"\u20AC"},                // the euro sign
        {"A\xB4"s, U"A\uFFFD"},              // lead byte at the end
        {"\x81\x20"s, U"\uFFFD "},           // trail below 0x40: one byte replaced
        {"\x81\x7F"s, U"\uFFFD\x7F"},        // 0x7F is no trail byte
        {"\xFF"s, U"\uFFFD"},                // 0xFF is no lead byte
        {"\x81\xFF"s, U"\uFFFD\uFFFD"},      // 0xFF is no trail byte either
        {"\xB4\xF2\xB4"s, U"打\uFFFD"},      // a whole character, then a lone lead
        {"\0\xB4\xF2\0"s, U"\0打\0"s},       // NUL is a character like any other
        {"\xB4\xB4\xF2"s, U"\u521B\uFFFD"},  // pairs are taken from the left (B4B4 is 创)
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cp936ToUtf32(c.bytes), c.expected) << "bytes of length " << c.bytes.size();
    }
}

TEST(Codepage, DecodedCharTellsLengthAndValidity) {
    struct Case {
        std::string bytes;
        char32_t codepoint;
        std::size_t length;
        bool valid;
    };
    const Case cases[] = {
        {"a"s, U'a', 1, true},
        {"\x80"s, 0x20AC, 1, true},
        {"\xB4\xF2xyz"s, U'打', 2, true},
        {"\xB4"s, kReplacementChar, 1, false},
        {"\x81\x20"s, kReplacementChar, 1, false},
        {"\xFF\x40"s, kReplacementChar, 1, false},
    };
    for (const Case& c : cases) {
        const auto decoded = decodeCp936Char(c.bytes);
        EXPECT_EQ(decoded.codepoint, c.codepoint);
        EXPECT_EQ(decoded.length, c.length);
        EXPECT_EQ(decoded.valid, c.valid);
    }
}

TEST(Codepage, EncodingReplacesWhatTheCodePageLacksAndInvalidUtf8) {
    struct Case {
        std::string utf8;
        std::string expected;
    };
    const Case cases[] = {
        {"€", "\x80"},                 // the single byte, not a double-byte form
        {"a\U0001F600b", "a?b"},       // outside the code page's plane
        {"Ωא", "\xA6\xB8?"},           // Greek is in it, Hebrew is not
        {"\xFF", "?"},                 // never a UTF-8 byte
        {"\xE6\x89\x41", "?A"},        // a truncated character is one '?'
        {"\xC0\xAF", "??"},            // overlong form
        {"\xED\xA0\x80", "???"},       // a surrogate
        {"\xF4\x90\x80\x80", "????"},  // above U+10FFFF
        {"\x80", "?"},                 // a lone continuation byte
        {"\0x"s, "\0x"s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8ToCp936(c.utf8), c.expected) << c.utf8;
    }
}

// Every character the code page has decodes and encodes back to its own bytes.
TEST(Codepage, EveryDoubleByteCharacterRoundTrips) {
    int characters = 0;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
            const auto decoded = decodeCp936Char(pair);
            if (!decoded.valid) {
                EXPECT_EQ(decoded.length, 1u);
                continue;
            }
            ++characters;
            EXPECT_EQ(decoded.length, 2u);
            EXPECT_EQ(utf8ToCp936(cp936ToUtf8(pair)), pair) << std::hex << lead << " " << trail;
        }
    }
    // glibc's CP936 has 21791 double-byte characters (GBK without its
    // user-defined areas); far fewer would mean the table was not filled.
    EXPECT_GE(characters, 21791);
}

}  // namespace
