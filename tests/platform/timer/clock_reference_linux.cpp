/*
 * Reads CLOCK_MONOTONIC as whole milliseconds (seconds times 1000 plus nanoseconds over a
 * million), truncated to the low 32 bits.
 */
#include <time.h>

#include "tests/platform/timer/clock_reference.h"

std::uint32_t monotonicMsLow32() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                                      static_cast<std::uint64_t>(now.tv_nsec) / 1000000u);
}
