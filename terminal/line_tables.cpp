/*
 * Holds the texts of the four line lists, in the index order the settings file stores, and
 * TableValue, which reads a table text as a decimal number.
 */
#include "terminal/line_tables.h"

#include <cstdlib>

// Constant tables: ready before any object is constructed.
const char* const g_strBaudRate[kBaudRateCount] = {
    "110",   "300",   "600",    "1200",   "2400",   "4800",   "9600",   "14400",  "19200",
    "38400", "56000", "57600",  "115200", "128000", "256000", "230400", "460800", "921600"};
const char* const g_strByteSize[kByteSizeCount] = {"5", "6", "7", "8"};
const char* const g_strStopBits[kStopBitsCount] = {"1", "1.5", "2"};
const char* const g_strParity[kParityCount] = {"None", "Odd", "Even", "Mark", "Space"};

// strtoul stops at the first character that is not a digit, so "1.5" gives 1 and "None" gives 0.
std::uint32_t TableValue(const char* text) {
    return static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10));
}
