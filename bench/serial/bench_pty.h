// A pseudo-terminal for the serial benchmarks: the benchmark writes to the
// master as the device, the port under test opens slavePath. slavePath is
// empty when none could be made.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

struct BenchPty {
    int master = -1;
    std::string slavePath;
    BenchPty() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
        char name[128];
        if (::ptsname_r(master, name, sizeof name) == 0) slavePath = name;
    }
    ~BenchPty() {
        if (master >= 0) ::close(master);
    }
    BenchPty(const BenchPty&) = delete;
    BenchPty& operator=(const BenchPty&) = delete;
};
