// What is appended to each send of the send edit, auto-send and loop send
// (file send goes out as the file is): a line ending, then a checksum over
// every byte before it, the line ending included.
//
// Checksums, as device protocols define them:
//   Modbus CRC-16   poly 0xA001 reflected, init 0xFFFF, low byte first
//   CRC-16/CCITT    CCITT-FALSE: poly 0x1021, init 0xFFFF, high byte first
//   XOR             every byte XORed, one byte
//   8-bit sum       every byte added, modulo 256, one byte
// Pure functions, any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class LineEnding : int { None = 0, Cr, Lf, CrLf };
enum class Checksum : int { None = 0, Modbus, Ccitt, Xor, Sum8 };
inline constexpr int kLineEndingCount = 4;
inline constexpr int kChecksumCount = 5;

struct SendSuffix {
    LineEnding ending = LineEnding::None;
    Checksum checksum = Checksum::None;
    bool IsNone() const { return ending == LineEnding::None && checksum == Checksum::None; }
};

std::uint16_t Crc16Modbus(const std::uint8_t* bytes, std::size_t n);
std::uint16_t Crc16CcittFalse(const std::uint8_t* bytes, std::size_t n);
std::uint8_t Xor8(const std::uint8_t* bytes, std::size_t n);
std::uint8_t Sum8(const std::uint8_t* bytes, std::size_t n);

// Appends the suffix to the first length bytes of buffer (what is beyond
// them is dropped); gives the new length.
std::uint32_t AppendSendSuffix(std::vector<std::uint8_t>& buffer, std::uint32_t length,
                               SendSuffix suffix);

// The status pane's text while a suffix is set ("+CR LF +CRC16" and the
// like); empty for none.
std::string SendSuffixPaneText(SendSuffix suffix);
