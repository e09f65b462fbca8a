/*
 * Converts between bytes and HEX text. BytesToHex writes three characters per byte into a reused
 * string. HexToBytes pairs the non-blank characters into bytes through DigitValue.
 */
#include "terminal/hex_codec.h"

namespace {

unsigned DigitValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c;
}

}  // namespace

void BytesToHex(const std::uint8_t* bytes, std::int32_t length, std::string& hex) {
    static const char kDigits[] = "0123456789ABCDEF";
    hex.clear();
    if (length <= 0) return;
    hex.resize(static_cast<std::size_t>(length) * 3);
    char* out = hex.data();
    for (std::int32_t i = 0; i < length; ++i) {
        *out++ = kDigits[bytes[i] >> 4];
        *out++ = kDigits[bytes[i] & 0x0F];
        *out++ = ' ';
    }
}

std::int32_t HexToBytes(const std::string& hex, std::uint8_t* out) {
    std::int32_t count = 0;
    unsigned first = 0;
    bool haveFirst = false;
    for (unsigned char c : hex) {
        if (c == ' ') continue;
        if (!haveFirst) {
            first = DigitValue(c);
            haveFirst = true;
            continue;
        }
        // For example, '4' followed by 'g' gives 16*4 + 103 = 167. The % 256 keeps any sum, up to
        // 16*255 + 255, within one byte.
        out[count++] = static_cast<std::uint8_t>((16 * first + DigitValue(c)) % 256);
        haveFirst = false;
    }
    return count;
}
