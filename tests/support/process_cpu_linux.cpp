/*
 * Reads CLOCK_PROCESS_CPUTIME_ID, which counts CPU time of all the process's threads, and returns
 * it truncated to microseconds, or zero if the call fails.
 */
#include <ctime>

#include "tests/support/process_cpu.h"

namespace testing_support {

std::chrono::microseconds ProcessCpuTime() {
    timespec now{};
    if (::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now) != 0) return std::chrono::microseconds(0);
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::seconds(now.tv_sec) +
                                                                 std::chrono::nanoseconds(now.tv_nsec));
}

}  // namespace testing_support
