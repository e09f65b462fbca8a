// What an idle event wait costs, and how fast a mask change ends one.
//
// A pseudo-terminal's slave is opened as the device (the benchmark holds the
// master and stays silent). Part 1: one waitEvent blocks for the idle time
// (10 s unless given in seconds as the first argument); the CPU time of the
// waiting thread and of the whole process over that time is printed, with
// the waiting thread's context switches (each is a wake-up). Part 2: 200
// times, a wait is started, seen asleep in the kernel, and ended with
// setEventMask(0); the time from that call to the wait's return is printed.
#include <fcntl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/serial/bench_pty.h"
#include "platform/serial/serial_device.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;


double seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

double threadCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double processCpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return seconds(u.ru_utime) + seconds(u.ru_stime);
}

bool isSleeping(pid_t threadId) {
    std::ifstream stat("/proc/self/task/" + std::to_string(threadId) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
}

void measureIdleWait(platform::SerialDevice& device, int idleSeconds) {
    device.setEventMask(platform::kEventRxChar | platform::kEventTxEmpty);
    double threadCpu = 0;
    long threadSwitches = 0;
    unsigned result = 99;
    const double processBefore = processCpuSeconds();
    const auto start = Clock::now();
    std::thread waiter([&] {
        const double before = threadCpuSeconds();
        rusage r0{};
        ::getrusage(RUSAGE_THREAD, &r0);
        result = device.waitEvent().valueOr(98);
        rusage r1{};
        ::getrusage(RUSAGE_THREAD, &r1);
        threadCpu = threadCpuSeconds() - before;
        threadSwitches = (r1.ru_nvcsw - r0.ru_nvcsw) + (r1.ru_nivcsw - r0.ru_nivcsw);
    });
    std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
    device.setEventMask(0);
    waiter.join();
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double processCpu = processCpuSeconds() - processBefore;
    std::printf(
        "idle wait: %.2f s wall, waiting thread CPU %.1f us, process CPU %.1f us, "
        "waiting thread context switches %ld, wait result %u\n",
        wall, threadCpu * 1e6, processCpu * 1e6, threadSwitches, result);
}

void measureCancel(platform::SerialDevice& device, int runs) {
    std::vector<double> latencies;
    for (int run = 0; run < runs; ++run) {
        device.setEventMask(platform::kEventRxChar | platform::kEventTxEmpty);
        std::atomic<pid_t> waiterId{0};
        Clock::time_point returned;
        std::thread waiter([&] {
            waiterId = ::gettid();
            device.waitEvent();
            returned = Clock::now();
        });
        while (waiterId.load() == 0) std::this_thread::yield();
        while (!isSleeping(waiterId.load())) std::this_thread::sleep_for(200us);
        const auto cancelled = Clock::now();
        device.setEventMask(0);
        waiter.join();
        latencies.push_back(
            std::chrono::duration<double, std::micro>(returned - cancelled).count());
    }
    std::sort(latencies.begin(), latencies.end());
    std::printf("cancel by setEventMask(0), %d runs: median %.1f us, p90 %.1f us, max %.1f us\n",
                runs, latencies[latencies.size() / 2], latencies[latencies.size() * 9 / 10],
                latencies.back());
}

}  // namespace

int main(int argc, char** argv) {
    const int idleSeconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    BenchPty pty;
    if (pty.slavePath.empty()) {
        std::fprintf(stderr, "cannot create a pseudo-terminal\n");
        return 1;
    }
    platform::SerialDevice device;
    if (platform::Status opened = device.open(pty.slavePath); !opened) {
        std::fprintf(stderr, "%s\n", opened.message().c_str());
        return 1;
    }
    measureIdleWait(device, idleSeconds);
    measureCancel(device, 200);
    return 0;
}
