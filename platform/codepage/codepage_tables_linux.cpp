// The double-byte pairs from glibc's iconv: every valid pair is asked once.
// 0x80 is not asked (codepage.cpp maps it to the euro sign itself, as
// glibc's CP936 and GBK converters do, so a C library that does not cannot
// change it).
#include <iconv.h>

#include <cstdio>
#include <initializer_list>

#include "platform/codepage/codepage_tables.h"

namespace platform::codepage_tables {

namespace {

constexpr unsigned kFirstLead = 0x81;

bool isTrailByte(unsigned trail) { return trail >= 0x40 && trail <= 0xFE && trail != 0x7F; }

// The one BMP character iconv makes of the pair, 0 when it makes none.
std::uint16_t convertPair(iconv_t converter, unsigned lead, unsigned trail) {
    char input[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    unsigned char output[8] = {};
    char* in = input;
    auto* out = reinterpret_cast<char*>(output);
    std::size_t inLeft = sizeof input;
    std::size_t outLeft = sizeof output;
    const std::size_t result = ::iconv(converter, &in, &inLeft, &out, &outLeft);
    ::iconv(converter, nullptr, nullptr, nullptr, nullptr);  // a failure may leave state behind
    if (result == static_cast<std::size_t>(-1) || inLeft != 0 || outLeft != sizeof output - 4) {
        return 0;
    }
    const std::uint32_t codepoint = output[0] | (output[1] << 8) | (output[2] << 16) |
                                    (static_cast<std::uint32_t>(output[3]) << 24);
    return codepoint <= 0xFFFF ? static_cast<std::uint16_t>(codepoint) : 0;
}

iconv_t openConverter() {
    for (const char* name : {"CP936", "GBK"}) {
        const iconv_t converter = ::iconv_open("UTF-32LE", name);
        if (converter != reinterpret_cast<iconv_t>(-1)) return converter;
    }
    return reinterpret_cast<iconv_t>(-1);
}

}  // namespace

void fillPairs(std::uint16_t* pairToUnicode) {
    const iconv_t converter = openConverter();
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        std::fputs(
            "code page 936: iconv has no CP936/GBK converter (gconv modules missing?); "
            "double-byte characters show as U+FFFD\n",
            stderr);
        return;
    }
    for (unsigned lead = kFirstLead; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            if (!isTrailByte(trail)) continue;
            pairToUnicode[(lead - kFirstLead) * 256 + trail] = convertPair(converter, lead, trail);
        }
    }
    ::iconv_close(converter);
}

}  // namespace platform::codepage_tables
