// The line setting -> c_cflag mapping, by table: pseudo-terminals force CS8
// and clear PARENB, so no device could show these flags.
#include <gtest/gtest.h>
#include <termios.h>

#include "platform/serial/serial_device.h"

namespace {

using platform::LineSettings;
using platform::Parity;
using platform::StopBits;

constexpr std::uint32_t kWordFormatBits = CSIZE | CSTOPB | PARENB | PARODD | CMSPAR;

struct Accepted {
    LineSettings settings;
    std::uint32_t flags;
};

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
        SCOPED_TRACE(::testing::Message()
                     << row.settings.baudRate << " " << int{row.settings.dataBits} << " parity "
                     << static_cast<int>(row.settings.parity) << " stop "
                     << static_cast<int>(row.settings.stopBits));
        auto flags = platform::mapLineSettings(row.settings);
        ASSERT_TRUE(flags.ok()) << flags.status().message();
        EXPECT_EQ(flags.value().set, row.flags);
        EXPECT_EQ(flags.value().clear, kWordFormatBits);
    }
}

TEST(MapLineSettings, ReadingTheFlagsBackGivesTheSetting) {
    // Bits a device carries besides the word format must not disturb it.
    const std::uint32_t unrelated = CREAD | CLOCAL | HUPCL | CBAUDEX | B38400;
    for (const Accepted& row : kAccepted) {
        SCOPED_TRACE(row.flags);
        EXPECT_EQ(platform::lineSettingsFromFlags(row.flags | unrelated, row.settings.baudRate),
                  row.settings);
    }
}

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

}  // namespace
