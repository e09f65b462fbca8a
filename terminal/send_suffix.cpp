// Line endings and checksums appended to sends.
#include "terminal/send_suffix.h"

// Reflected CRC: each byte is XORed into the low bits, then for each bit the register shifts
// right, XORing in 0xA001 when the bit shifted out was 1. There is no final XOR. Empty input gives
// 0xFFFF; the standard check input "123456789" gives 0x4B37.
std::uint16_t Crc16Modbus(const std::uint8_t* bytes, std::size_t n) {
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    return crc;
}

// MSB-first CRC: each byte enters the high eight bits, and the register shifts left, XORing in
// 0x1021 when bit 15 was set. Empty input gives 0xFFFF; "123456789" gives 0x29B1.
std::uint16_t Crc16CcittFalse(const std::uint8_t* bytes, std::size_t n) {
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= static_cast<std::uint16_t>(bytes[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021)
                                 : static_cast<std::uint16_t>(crc << 1);
    }
    return crc;
}

std::uint8_t Xor8(const std::uint8_t* bytes, std::size_t n) {
    std::uint8_t x = 0;
    for (std::size_t i = 0; i < n; ++i) x ^= bytes[i];
    return x;
}

// The sum wraps at 256: 0xFF + 0x02 gives 0x01. Empty input gives 0, as Xor8 does.
std::uint8_t Sum8(const std::uint8_t* bytes, std::size_t n) {
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum = static_cast<std::uint8_t>(sum + bytes[i]);
    return sum;
}

namespace {

// CrLf pushes '\r' and then '\n'; None pushes nothing.
void AppendLineEnding(std::vector<std::uint8_t>& b, LineEnding ending) {
    if (ending == LineEnding::Cr || ending == LineEnding::CrLf) b.push_back('\r');
    if (ending == LineEnding::Lf || ending == LineEnding::CrLf) b.push_back('\n');
}

// p and n are taken before any push and used only before the pushes, so the checksum covers every
// byte present, the line ending included.
void AppendChecksum(std::vector<std::uint8_t>& b, Checksum checksum) {
    const std::uint8_t* p = b.data();
    const std::size_t n = b.size();
    switch (checksum) {
    case Checksum::None:
        break;
    case Checksum::Modbus: {
        const std::uint16_t crc = Crc16Modbus(p, n);
        // Modbus sends the low byte first: 0x4B37 goes out as 0x37, 0x4B.
        b.push_back(static_cast<std::uint8_t>(crc & 0xFF));
        b.push_back(static_cast<std::uint8_t>(crc >> 8));
        break;
    }
    case Checksum::Ccitt: {
        const std::uint16_t crc = Crc16CcittFalse(p, n);
        // CCITT sends the high byte first: 0x29B1 goes out as 0x29, 0xB1.
        b.push_back(static_cast<std::uint8_t>(crc >> 8));
        b.push_back(static_cast<std::uint8_t>(crc & 0xFF));
        break;
    }
    case Checksum::Xor:
        b.push_back(Xor8(p, n));
        break;
    case Checksum::Sum8:
        b.push_back(Sum8(p, n));
        break;
    }
}

}  // namespace

std::uint32_t AppendSendSuffix(std::vector<std::uint8_t>& buffer, std::uint32_t length,
                               SendSuffix suffix) {
    // Cuts off anything past length, such as the room left after hex decoding; the line ending
    // must come before the checksum so the checksum covers it.
    buffer.resize(length);
    AppendLineEnding(buffer, suffix.ending);
    AppendChecksum(buffer, suffix.checksum);
    return static_cast<std::uint32_t>(buffer.size());
}

// Both tables are indexed by enum value. For example, Cr with Modbus gives "+CR", then " ", then
// "+CRC16", then a leading space: " +CR +CRC16". None with None gives "".
std::string SendSuffixPaneText(SendSuffix suffix) {
    static const char* const endings[kLineEndingCount] = {"", "+CR", "+LF", "+CR LF"};
    static const char* const checksums[kChecksumCount] = {"", "+CRC16", "+CCITT", "+XOR",
                                                          "+SUM"};
    std::string text = endings[static_cast<int>(suffix.ending)];
    const std::string sum = checksums[static_cast<int>(suffix.checksum)];
    if (!text.empty() && !sum.empty()) text += " ";
    text += sum;
    return text.empty() ? text : " " + text;
}
