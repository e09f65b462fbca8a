// Port discovery into the four-word bitmap.
#include <gtest/gtest.h>

#include "port/com_port.h"
#include "tests/port/port_fixture.h"

namespace {

// Expected word and bit: port n sets bit (n-1)%32 of word (n-1)/32.
struct BitCase {
    const char* data;
    int word;  // -1: nothing set
    std::uint32_t bits;
};

TEST(PortBitmap, DataTextsSetTheirBit) {
    // COM33 gives 32, which is word 1 bit 0; COM128 gives word 3 bit 31. "XYZ7" and "abc 12" set
    // bits although they lack "COM", and "COM+5" does too; "COM-5", "COMx7", 0 and 129 set
    // nothing.
    const BitCase cases[] = {
        {"COM1", 0, 1u << 0},     {"COM32", 0, 1u << 31}, {"COM33", 1, 1u << 0},
        {"COM128", 3, 1u << 31},  {"COM0", -1, 0},        {"COM129", -1, 0},
        {"CNCA0", -1, 0},         {"COMx7", -1, 0},       {"XYZ7", 0, 1u << 6},
        {"abc 12", 0, 1u << 11},  {"COM+5", 0, 1u << 4},  {"COM-5", -1, 0},
        {"COM", -1, 0},           {"", -1, 0},            {"COM7abc", 0, 1u << 6},
    };
    for (const BitCase& c : cases) {
        std::uint32_t bits[4] = {};
        AddPortFromData(c.data, bits);
        for (int word = 0; word < 4; ++word)
            EXPECT_EQ(bits[word], word == c.word ? c.bits : 0u) << c.data << " word " << word;
    }
}

class DiscoveryTest : public PortTest {};

TEST_F(DiscoveryTest, BoundPortsAppearInTheBitmap) {
    CComPort port;
    // Prefilled with 9, so all-zero words prove DiscoverPorts clears every word rather than only
    // adding bits.
    std::uint32_t bits[4] = {9, 9, 9, 9};
    EXPECT_EQ(port.DiscoverPorts(bits), 1);
    for (std::uint32_t word : bits) EXPECT_EQ(word, 0u);  // nothing bound yet

    bind(3);
    bind(40);
    bind(128);
    bind(200);  // beyond the bitmap: never reported
    EXPECT_EQ(port.DiscoverPorts(bits), 1);
    // COM3 is word 0 bit 2; COM40 gives 39, which is word 1 bit 7; COM128 is word 3 bit 31.
    EXPECT_EQ(bits[0], 1u << 2);
    EXPECT_EQ(bits[1], 1u << 7);
    EXPECT_EQ(bits[2], 0u);
    EXPECT_EQ(bits[3], 1u << 31);
}

}  // namespace
