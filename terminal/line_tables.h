// The line-parameter tables: the texts of the four line lists, by index.
// The settings file stores these indices, so their order never changes:
// the baud list is ascending but for 256000 before 230400.
#pragma once

#include <cstdint>

inline constexpr int kBaudRateCount = 18;
inline constexpr int kByteSizeCount = 4;
inline constexpr int kStopBitsCount = 3;
inline constexpr int kParityCount = 5;

extern const char* const g_strBaudRate[kBaudRateCount];
extern const char* const g_strByteSize[kByteSizeCount];
extern const char* const g_strStopBits[kStopBitsCount];
extern const char* const g_strParity[kParityCount];

// The decimal value of a table text ("9600" -> 9600).
std::uint32_t TableValue(const char* text);
