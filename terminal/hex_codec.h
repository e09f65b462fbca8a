// Bytes and their HEX text.
//
// Produced: two upper-case digits and one blank per byte, the last byte
// included. Accepted for sending: blanks are skipped and separate nothing,
// digits pair in order of appearance (either case), a digit left over at
// the end is dropped, and any other character counts as a digit of its own
// 8-bit code (so a line feed is 10).
#pragma once

#include <cstdint>
#include <string>

void BytesToHex(const std::uint8_t* bytes, std::int32_t length, std::string& hex);
// out must hold at least hex.size() / 2 bytes; returns the count written.
std::int32_t HexToBytes(const std::string& hex, std::uint8_t* out);
