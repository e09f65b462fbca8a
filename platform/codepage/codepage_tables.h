// Where the double-byte characters of code page 936 come from (internal to
// the codepage room): one backend per operating system fills the pair table
// that codepage.cpp decodes and encodes with.
//
// Linux asks glibc's iconv for every pair once (codepage_tables_linux.cpp).
// Windows does not ask the system: MultiByteToWideChar turns a lead byte
// with a bad trail byte into one character where we keep two bytes apart,
// so the Windows build carries our own table (cp936_pairs.inc), written from
// the Linux answers by tests/support/host/cp936_dump.cpp and checked against
// iconv by the Linux tests and against a fresh Linux dump by the Windows
// tests, pair by pair.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::codepage_tables {

// Slots of the pair table: [lead - 0x81][trail], lead 0x81..0xFE.
inline constexpr std::size_t kPairSlots = (0xFE - 0x81 + 1) * 256;

// Fills pairToUnicode (kPairSlots entries, zeroed by the caller) with the
// BMP character of every valid pair; 0 stays for a pair that is none. Called
// once, under the caller's once-flag. A backend that cannot (Linux without
// the CP936 converter) says so on stderr and leaves the table empty.
void fillPairs(std::uint16_t* pairToUnicode);

}  // namespace platform::codepage_tables
