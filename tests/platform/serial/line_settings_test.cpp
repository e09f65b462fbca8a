// The line setting -> c_cflag mapping, by table: pseudo-terminals force CS8
// and clear PARENB, so no device could show these flags.
#include <gtest/gtest.h>
#include <termios.h>

#include "platform/serial/serial_device.h"

namespace {

using platform::LineSettings;
using platform::Parity;
using platform::StopBits;

// The mask every accepted setting reports as its clear part: character size, two stop bits, parity
// enable, odd parity and mark/space parity. Because the clear part is the same for every row, a
// set part written after it leaves nothing of the previous word format behind.
constexpr std::uint32_t kWordFormatBits = CSIZE | CSTOPB | PARENB | PARODD | CMSPAR;

// One setting the mapping accepts, with the c_cflag bits it must set.
struct Accepted {
    LineSettings settings;
    std::uint32_t flags;
};

// Mark parity is PARENB|CMSPAR|PARODD and space parity is PARENB|CMSPAR. One and a half stop bits
// maps to CSTOPB only with 5 data bits, and the refused table turns it down for 6, 7 and 8. The
// rates 110 and 921600 are accepted, while their neighbours 109 and 921601 are refused.
const Accepted kAccepted[] = {
    {{9600, 8, Parity::None, StopBits::One}, CS8},
    {{9600, 7, Parity::Even, StopBits::One}, CS7 | PARENB},
    {{9600, 7, Parity::Odd, StopBits::Two}, CS7 | PARENB | PARODD | CSTOPB},
    {{9600, 8, Parity::Mark, StopBits::One}, CS8 | PARENB | CMSPAR | PARODD},
    {{9600, 8, Parity::Space, StopBits::One}, CS8 | PARENB | CMSPAR},
    {{9600, 6, Parity::None, StopBits::Two}, CS6 | CSTOPB},
    {{9600, 5, Parity::None, StopBits::OneAndHalf}, CS5 | CSTOPB},
    {{9600, 5, Parity::Space, StopBits::OneAndHalf}, CS5 | CSTOPB | PARENB | CMSPAR},
    {{9600, 5, Parity::Even, StopBits::One}, CS5 | PARENB},
    {{110, 8, Parity::None, StopBits::One}, CS8},
    {{14400, 8, Parity::None, StopBits::One}, CS8},
    {{56000, 8, Parity::None, StopBits::One}, CS8},
    {{128000, 8, Parity::None, StopBits::One}, CS8},
    {{256000, 8, Parity::None, StopBits::One}, CS8},
    {{921600, 8, Parity::None, StopBits::One}, CS8},
};

TEST(MapLineSettings, SetsTheWordFormatBitsAndClearsTheRest) {
    for (const Accepted& row : kAccepted) {
        // The table is walked in one test, so the trace names the failing row. dataBits and the
        // enums go through int so that they print as numbers.
        SCOPED_TRACE(::testing::Message()
                     << row.settings.baudRate << " " << int{row.settings.dataBits} << " parity "
                     << static_cast<int>(row.settings.parity) << " stop "
                     << static_cast<int>(row.settings.stopBits));
        auto flags = platform::mapLineSettings(row.settings);
        // ASSERT rather than EXPECT: reading value() from a failed result would not be meaningful.
        ASSERT_TRUE(flags.ok()) << flags.status().message();
        EXPECT_EQ(flags.value().set, row.flags);
        EXPECT_EQ(flags.value().clear, kWordFormatBits);
    }
}

// lineSettingsFromFlags takes the rate as a separate argument. The baud bits mixed in here
// (B38400, CBAUDEX) must not change the rate it returns, and CREAD, CLOCAL and HUPCL must not be
// read as word-format bits.
TEST(MapLineSettings, ReadingTheFlagsBackGivesTheSetting) {
    // Bits a device carries besides the word format must not disturb it.
    const std::uint32_t unrelated = CREAD | CLOCAL | HUPCL | CBAUDEX | B38400;
    for (const Accepted& row : kAccepted) {
        SCOPED_TRACE(row.flags);
        EXPECT_EQ(platform::lineSettingsFromFlags(row.flags | unrelated, row.settings.baudRate),
                  row.settings);
    }
}

// The refused settings are: stop-bit and data-bit pairs the table does not list, data bits outside
// 5..8, rates outside 110..921600 including 0, and enum values past the named ones. Each must come
// back as kRefused with a message that is not empty.
TEST(MapLineSettings, RefusesWhatTheHardwareCannotDo) {
    const LineSettings kRefused[] = {
        {9600, 5, Parity::None, StopBits::Two},
        {9600, 6, Parity::None, StopBits::OneAndHalf},
        {9600, 7, Parity::Even, StopBits::OneAndHalf},
        {9600, 8, Parity::None, StopBits::OneAndHalf},
        {9600, 4, Parity::None, StopBits::One},
        {9600, 9, Parity::None, StopBits::One},
        {0, 8, Parity::None, StopBits::One},
        {109, 8, Parity::None, StopBits::One},
        {921601, 8, Parity::None, StopBits::One},
        {9600, 8, static_cast<Parity>(5), StopBits::One},
        {9600, 8, Parity::None, static_cast<StopBits>(3)},
    };
    for (const LineSettings& s : kRefused) {
        SCOPED_TRACE(::testing::Message()
                     << s.baudRate << " " << int{s.dataBits} << " parity "
                     << static_cast<int>(s.parity) << " stop " << static_cast<int>(s.stopBits));
        auto flags = platform::mapLineSettings(s);
        ASSERT_FALSE(flags.ok());
        EXPECT_EQ(flags.status().code(), platform::kRefused);
        EXPECT_FALSE(flags.status().message().empty());
    }
}

// What a driver kept, against what it was given: every field counts, except
// on a pseudo-terminal, which forces 8 data bits and drops parity.
TEST(CompareKeptLine, EveryFieldTheDriverChangedIsRefused) {
    // One comparison of the flags asked for against the flags a driver kept, at the rate the
    // driver kept.
    struct Row {
        const char* what;
        std::uint32_t given, kept;
        std::uint32_t keptRate;
        bool pseudoTerminal;
        const char* refusedField;  // nullptr: accepted
    };
    // Added to both sides, so matching bits outside the word format never decide a row.
    const std::uint32_t base = CREAD | CLOCAL;
    // A 9216 rate is 9600 × 0.96, a 4 % drop, and is refused with both rates named. A 9312 rate is
    // 9600 × 0.97 and passes, so a 3 % drift counts as kept. On a pseudo-terminal, losing CS7 and
    // PARENB is forgiven, but CSTOPB and the rate are still compared.
    const Row rows[] = {
        {"all kept", CS7 | PARENB | CSTOPB, CS7 | PARENB | CSTOPB, 9600, false, nullptr},
        {"word size changed", CS7 | PARENB, CS8 | PARENB, 9600, false, "data bits"},
        {"mark parity dropped", CS8 | PARENB | CMSPAR | PARODD, CS8 | PARENB | PARODD, 9600, false,
         "parity"},
        {"parity turned off", CS8 | PARENB, CS8, 9600, false, "parity"},
        {"odd became even", CS8 | PARENB | PARODD, CS8 | PARENB, 9600, false, "parity"},
        {"2 stop bits for 1", CS8, CS8 | CSTOPB, 9600, false, "stop bits"},
        {"1 stop bit for 1.5", CS5 | CSTOPB, CS5, 9600, false, "stop bits"},
        {"PARODD without PARENB means nothing", CS8, CS8 | PARODD | CMSPAR, 9600, false, nullptr},
        {"rate 4 % off", CS8, CS8, 9216, false, "rate 9600 became 9216"},
        {"rate 3 % off: what a divisor gives", CS8, CS8, 9312, false, nullptr},
        {"pty forces CS8 and clears PARENB", CS7 | PARENB | PARODD, CS8 | PARODD, 9600, true,
         nullptr},
        {"pty keeps CSTOPB, so it is compared", CS8 | CSTOPB, CS8, 9600, true, "stop bits"},
        {"pty keeps the rate, so it is compared", CS8, CS8, 4800, true, "rate"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The rate asked for is 9600 in every row, so only keptRate moves the rate check.
        platform::Status status = platform::compareKeptLine(
            {base | row.given, 9600}, {base | row.kept, row.keptRate}, row.pseudoTerminal);
        if (row.refusedField == nullptr) {
            EXPECT_TRUE(status.ok()) << status.message();
            continue;
        }
        EXPECT_EQ(status.code(), platform::kRefused);
        // The message must name the field that changed, not only carry the refused code.
        EXPECT_NE(status.message().find(row.refusedField), std::string::npos) << status.message();
    }
}

}  // namespace
