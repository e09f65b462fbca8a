/*
 * Adds the kernel and user times that GetProcessTimes reports for the current process, both in 100
 * ns ticks, and divides by ten to get microseconds; the result is zero if the call fails.
 */
#include "platform/win32/windows_api.h"

#include "tests/support/process_cpu.h"

namespace testing_support {

std::chrono::microseconds ProcessCpuTime() {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user))
        return std::chrono::microseconds(0);
    const auto ticks = [](const FILETIME& t) {  // of 100 ns
        return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    return std::chrono::microseconds((ticks(kernel) + ticks(user)) / 10);
}

}  // namespace testing_support
