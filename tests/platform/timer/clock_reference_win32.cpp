// The multimedia clock (winmm).
#include <windows.h>
#include <mmsystem.h>

#include "tests/platform/timer/clock_reference.h"

std::uint32_t monotonicMsLow32() { return ::timeGetTime(); }
