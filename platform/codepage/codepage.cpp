// Code page 936 through two tables built once on first use.
//
// Single bytes need no table: 0x00-0x7F are ASCII, 0x80 is the euro sign
// (as on Windows), 0xFF is no character. A double-byte character is a lead
// byte 0x81-0xFE and a trail byte 0x40-0x7E or 0x80-0xFE; the operating
// system's backend (codepage_tables.h) fills pairToUnicode with every such
// pair's character, so decoding is a table lookup (the receive display
// decodes every byte it paints). All characters of the code page lie in the
// Basic Multilingual Plane, so 16 bits hold them; 0 marks a pair that is no
// character. unicodeToCp936 is the inverse, built here from the same answers
// so that encoding and decoding agree on every system.
#include "platform/codepage/codepage.h"

#include <array>
#include <cstdint>
#include <mutex>

#include "platform/codepage/codepage_tables.h"

namespace platform {

namespace {

constexpr char32_t kEuroSign = 0x20AC;
constexpr unsigned kFirstLead = 0x81;

struct Tables {
    std::array<std::uint16_t, codepage_tables::kPairSlots> pairToUnicode{};  // [lead - 0x81][trail]
    // 0: not in the code page; below 0x100: one byte; else lead << 8 | trail.
    std::array<std::uint16_t, 0x10000> unicodeToCp936{};
};

Tables g_tables;

void fillUnicodeToCp936(Tables& tables) {
    for (unsigned lead = kFirstLead; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            const std::uint16_t unicode = tables.pairToUnicode[(lead - kFirstLead) * 256 + trail];
            if (unicode == 0) continue;
            if (tables.unicodeToCp936[unicode] == 0) {  // a single byte or the first code wins
                tables.unicodeToCp936[unicode] = static_cast<std::uint16_t>(lead << 8 | trail);
            }
        }
    }
}

void buildTables() {
    for (std::uint16_t ascii = 1; ascii < 0x80; ++ascii) g_tables.unicodeToCp936[ascii] = ascii;
    g_tables.unicodeToCp936[kEuroSign] = 0x80;
    codepage_tables::fillPairs(g_tables.pairToUnicode.data());
    fillUnicodeToCp936(g_tables);
}

const Tables& tables() {
    static std::once_flag built;
    std::call_once(built, buildTables);
    return g_tables;
}

void appendUtf8(std::string& out, char32_t c) {
    const auto byte = [&out](std::uint32_t b) { out.push_back(static_cast<char>(b)); };
    const auto code = static_cast<std::uint32_t>(c);
    if (code < 0x80) {
        byte(code);
    } else if (code < 0x800) {
        byte(0xC0 | code >> 6);
        byte(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        byte(0xE0 | code >> 12);
        byte(0x80 | (code >> 6 & 0x3F));
        byte(0x80 | (code & 0x3F));
    } else {
        byte(0xF0 | code >> 18);
        byte(0x80 | (code >> 12 & 0x3F));
        byte(0x80 | (code >> 6 & 0x3F));
        byte(0x80 | (code & 0x3F));
    }
}

struct Utf8Char {
    char32_t codepoint;
    std::size_t length;  // for an invalid sequence: its longest valid beginning, at least 1
    bool valid;
};

// One UTF-8 character by the well-formed byte ranges of the Unicode standard
// (no overlong forms, no surrogates, nothing above U+10FFFF).
Utf8Char decodeUtf8Char(std::string_view bytes) {
    const auto first = static_cast<unsigned char>(bytes[0]);
    if (first < 0x80) return {first, 1, true};
    std::size_t continuations = 0;
    unsigned low = 0x80, high = 0xBF;  // the range of the second byte
    if (first >= 0xC2 && first <= 0xDF) {
        continuations = 1;
    } else if (first >= 0xE0 && first <= 0xEF) {
        continuations = 2;
        if (first == 0xE0) low = 0xA0;
        if (first == 0xED) high = 0x9F;
    } else if (first >= 0xF0 && first <= 0xF4) {
        continuations = 3;
        if (first == 0xF0) low = 0x90;
        if (first == 0xF4) high = 0x8F;
    } else {
        return {kReplacementChar, 1, false};
    }
    char32_t codepoint = first & (0x3F >> continuations);
    for (std::size_t i = 1; i <= continuations; ++i) {
        if (i >= bytes.size()) return {kReplacementChar, i, false};
        const auto next = static_cast<unsigned char>(bytes[i]);
        if (next < low || next > high) return {kReplacementChar, i, false};
        codepoint = codepoint << 6 | (next & 0x3Fu);
        low = 0x80;
        high = 0xBF;
    }
    return {codepoint, continuations + 1, true};
}

void appendCp936(std::string& out, char32_t c) {
    if (c == 0) {
        out.push_back('\0');
        return;
    }
    const std::uint16_t code = c <= 0xFFFF ? tables().unicodeToCp936[c] : 0;
    if (code == 0) {
        out.push_back('?');
    } else if (code < 0x100) {
        out.push_back(static_cast<char>(code));
    } else {
        out.push_back(static_cast<char>(code >> 8));
        out.push_back(static_cast<char>(code & 0xFF));
    }
}

}  // namespace

DecodedChar decodeCp936Char(std::string_view bytes) {
    if (bytes.empty()) return {kReplacementChar, 0, false};
    const auto first = static_cast<unsigned char>(bytes[0]);
    if (first < 0x80) return {first, 1, true};
    if (first == 0x80) return {kEuroSign, 1, true};
    if (!isCp936LeadByte(first) || bytes.size() < 2) return {kReplacementChar, 1, false};
    const auto trail = static_cast<unsigned char>(bytes[1]);
    const std::uint16_t unicode = tables().pairToUnicode[(first - kFirstLead) * 256 + trail];
    if (unicode == 0) return {kReplacementChar, 1, false};
    return {unicode, 2, true};
}

std::u32string cp936ToUtf32(std::string_view bytes) {
    std::u32string text;
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        const DecodedChar c = decodeCp936Char(bytes);
        text.push_back(c.codepoint);
        bytes.remove_prefix(c.length);
    }
    return text;
}

std::string cp936ToUtf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size() * 3 / 2);
    while (!bytes.empty()) {
        const DecodedChar c = decodeCp936Char(bytes);
        appendUtf8(text, c.codepoint);
        bytes.remove_prefix(c.length);
    }
    return text;
}

std::string utf8ToCp936(std::string_view utf8) {
    std::string text;
    text.reserve(utf8.size());
    while (!utf8.empty()) {
        const Utf8Char c = decodeUtf8Char(utf8);
        if (c.valid) {
            appendCp936(text, c.codepoint);
        } else {
            text.push_back('?');
        }
        utf8.remove_prefix(c.length);
    }
    return text;
}

}  // namespace platform
