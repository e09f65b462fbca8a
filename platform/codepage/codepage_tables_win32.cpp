// The double-byte pairs from our own table, compiled in. cp936_pairs.inc
// holds one row per lead byte 0x81..0xFE, each of the 190 trail bytes
// 0x40..0x7E and 0x80..0xFE in order, 0 where the pair is no character.
#include <cstdint>

#include "platform/codepage/codepage_tables.h"

namespace platform::codepage_tables {

namespace {

constexpr unsigned kFirstLead = 0x81;
constexpr unsigned kTrailsPerLead = 190;

constexpr std::uint16_t kPairs[][kTrailsPerLead] = {
#include "platform/codepage/cp936_pairs.inc"
};
static_assert(sizeof kPairs / sizeof kPairs[0] == 0xFE - kFirstLead + 1, "one row per lead byte");

}  // namespace

void fillPairs(std::uint16_t* pairToUnicode) {
    for (unsigned lead = kFirstLead; lead <= 0xFE; ++lead) {
        unsigned column = 0;
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) continue;
            pairToUnicode[(lead - kFirstLead) * 256 + trail] = kPairs[lead - kFirstLead][column++];
        }
    }
}

}  // namespace platform::codepage_tables
