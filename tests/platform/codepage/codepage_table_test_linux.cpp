// The table the Windows build carries (cp936_pairs.inc) holds what glibc's
// iconv answers for every byte pair, so the two systems decode alike.
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "platform/codepage/codepage.h"

namespace {

constexpr std::uint16_t kPairs[][190] = {
#include "platform/codepage/cp936_pairs.inc"
};

TEST(CodepageTable, TheWindowsTableIsWhatIconvAnswersForEveryPair) {
    ASSERT_EQ(sizeof kPairs / sizeof kPairs[0], 0xFEu - 0x81u + 1);
    int differences = 0;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        unsigned column = 0;
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) continue;
            const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            const auto c = platform::decodeCp936Char(std::string_view(pair, 2));
            const unsigned expected = c.valid && c.length == 2 ? unsigned(c.codepoint) : 0u;
            const unsigned carried = kPairs[lead - 0x81][column++];
            if (carried != expected && ++differences <= 10)
                ADD_FAILURE() << std::hex << "pair " << lead << " " << trail << ": table " << carried
                              << ", iconv " << expected;
        }
    }
    EXPECT_EQ(differences, 0);
}

}  // namespace
