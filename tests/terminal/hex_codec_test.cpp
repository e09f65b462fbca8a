// Bytes to HEX text and back.
#include <gtest/gtest.h>

#include <vector>

#include "terminal/hex_codec.h"

namespace {

// The output string is replaced, not appended to: "old" is gone after the first call, and a count
// of zero or below leaves it empty.
TEST(HexCodec, BytesToHexGivesTwoDigitsAndABlankPerByte) {
    const std::uint8_t bytes[] = {0x00, 0xFF, 0x0A};
    std::string hex = "old";
    BytesToHex(bytes, 3, hex);
    EXPECT_EQ(hex, "00 FF 0A ");
    BytesToHex(bytes, 0, hex);
    EXPECT_EQ(hex, "");
    BytesToHex(bytes, -1, hex);
    EXPECT_EQ(hex, "");
}

// Digits pair up across any blanks between them, and an odd last digit is dropped, so "1 2 3"
// gives only 0x12.
TEST(HexCodec, HexToBytesPairsDigitsAcrossBlanks) {
    struct Case {
        std::string text;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"01 02 03", {1, 2, 3}},  {"1 2", {0x12}},         {"1 2 3", {0x12}},
        {"123", {0x12}},          {"a1B2", {0xA1, 0xB2}},  {"A1 b2", {0xA1, 0xB2}},
        {"   ", {}},              {"", {}},                {"1\n2", {0x1A}},
        {"gg", {(0x67 * 16 + 0x67) % 256}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> out(c.text.size() + 1);
        std::int32_t n = HexToBytes(c.text, out.data());
        // The returned count is how many bytes were written; the resize drops the buffer's
        // unwritten tail before comparing.
        out.resize(static_cast<std::size_t>(n));
        EXPECT_EQ(out, c.bytes) << c.text;
    }
}

}  // namespace
