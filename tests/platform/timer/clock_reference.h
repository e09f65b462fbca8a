// The system's own monotonic clock in milliseconds (low 32 bits), read
// directly, to check clockMs against.
#pragma once

#include <cstdint>

std::uint32_t monotonicMsLow32();
