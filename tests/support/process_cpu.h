// The processor time the whole process has used so far (every thread, user
// and system), for tests that check a wait costs no CPU. std::clock() does
// not serve there: on Windows it counts wall time since the start.
#pragma once

#include <chrono>

namespace testing_support {

std::chrono::microseconds ProcessCpuTime();

}  // namespace testing_support
