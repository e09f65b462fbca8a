// SIGTERM, SIGINT and SIGHUP as requests to quit, served on the window
// thread. The handler only writes to a pipe (and lets a second signal take
// its default course); the window thread reads the pipe and calls the
// request. Toolkit-internal; window thread only.
#pragma once

#include <functional>

namespace platform::toolkit::detail {

void InstallTerminationRequests(std::function<void()> onRequest);
// The signals' default actions again.
void RemoveTerminationRequests();

}  // namespace platform::toolkit::detail
