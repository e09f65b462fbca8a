// The Windows build's code page 936 against the Linux build's: every one of
// the 65 536 byte pairs decodes to the same character taking the same number
// of bytes, and every BMP character encodes to the same bytes. The Linux
// answers come from glibc's iconv at build time (tests/support/host/
// cp936_dump.cpp), named by TELVARINDO_CP936_REFERENCE.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/codepage/codepage.h"
#include "tests/support/utf8_of.h"

namespace {

constexpr std::size_t kPairRecord = 5;
constexpr std::size_t kEncodeRecord = 2;

std::uint32_t littleEndian(const std::vector<unsigned char>& bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
    return value;
}

// The reference's bytes; the path is a Linux one, which Wine opens as such.
std::vector<unsigned char> reference() {
    const char* path = std::getenv("TELVARINDO_CP936_REFERENCE");
    if (path == nullptr) return {};
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using testing_support::utf8Of;

TEST(CodepageReference, EveryPairDecodesAsOnLinux) {
    const std::vector<unsigned char> linux = reference();
    ASSERT_EQ(linux.size(), 65536 * kPairRecord + 65536 * kEncodeRecord)
        << "TELVARINDO_CP936_REFERENCE";
    int differences = 0;
    for (unsigned first = 0; first < 256; ++first) {
        for (unsigned second = 0; second < 256; ++second) {
            const std::size_t at = (first * 256 + second) * kPairRecord;
            const char pair[2] = {static_cast<char>(first), static_cast<char>(second)};
            const auto c = platform::decodeCp936Char(std::string_view(pair, 2));
            const std::uint32_t codepoint = littleEndian(linux, at, 4);
            const std::uint32_t length = linux[at + 4];
            if ((c.codepoint != codepoint || c.length != length) && ++differences <= 10)
                ADD_FAILURE() << std::hex << "bytes " << first << " " << second << ": U+"
                              << unsigned(c.codepoint) << "/" << c.length << ", Linux U+"
                              << codepoint << "/" << length;
        }
    }
    EXPECT_EQ(differences, 0);
}

TEST(CodepageReference, EveryBmpCharacterEncodesAsOnLinux) {
    const std::vector<unsigned char> linux = reference();
    ASSERT_EQ(linux.size(), 65536 * kPairRecord + 65536 * kEncodeRecord);
    int differences = 0;
    for (std::uint32_t c = 0; c < 0x10000; ++c) {
        const std::uint32_t expected = littleEndian(linux, 65536 * kPairRecord + c * kEncodeRecord, 2);
        std::uint32_t word = 0;
        if (c < 0xD800 || c > 0xDFFF) {
            const std::string encoded = platform::utf8ToCp936(utf8Of(c));
            if (encoded.size() == 2)
                word = static_cast<unsigned char>(encoded[0]) << 8 | static_cast<unsigned char>(encoded[1]);
            else if (encoded != "?" || c == U'?')
                word = static_cast<unsigned char>(encoded[0]);
        }
        if (word != expected && ++differences <= 10)
            ADD_FAILURE() << std::hex << "U+" << c << ": " << word << ", Linux " << expected;
    }
    EXPECT_EQ(differences, 0);
}

}  // namespace
