// The simulator's owned file descriptor is the platform layer's.
#pragma once

#include "platform/unique_fd.h"

namespace simulator {
using platform::UniqueFd;
}  // namespace simulator
