// How late one-shot timers fire: for delays of 1, 10 and 100 ms, arms one
// timer at a time, waits for it, and reports the lateness (fire time minus
// start time minus delay) as median, 99th percentile and maximum.
//
// Usage: bench_timer [runs scale, default 1.0]
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/timer/timer_service.h"

namespace {

using Clock = std::chrono::steady_clock;
using Micros = std::chrono::duration<double, std::micro>;

struct Row {
    std::uint32_t delayMs;
    int runs;
};

// One timer armed and waited for; its lateness in microseconds (negative if early).
double measureOnce(platform::TimerService& service, std::uint32_t delayMs) {
    std::mutex mutex;
    std::condition_variable fired;
    bool done = false;
    Clock::time_point firedAt;
    const Clock::time_point armedAt = Clock::now();
    const std::uint32_t id = service.startOneShot(delayMs, 1, [&](std::uint32_t) {
        const auto now = Clock::now();
        std::scoped_lock lock(mutex);
        firedAt = now;
        done = true;
        fired.notify_one();
    });
    if (id == 0) {
        std::fputs("timer refused\n", stderr);
        std::exit(1);
    }
    std::unique_lock lock(mutex);
    fired.wait(lock, [&] { return done; });
    return Micros(firedAt - armedAt - std::chrono::milliseconds(delayMs)).count();
}

double percentile(const std::vector<double>& sorted, double fraction) {
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(sorted.size() - 1));
    return sorted[index];
}

}  // namespace

int main(int argc, char** argv) {
    const double scale = argc > 1 ? std::atof(argv[1]) : 1.0;
    platform::TimerService& service = platform::TimerService::instance();
    std::printf("one-shot timer lateness (microseconds)\n");
    std::printf("%8s %6s %10s %10s %10s %10s\n", "delay", "runs", "min", "median", "p99", "max");
    for (const Row row : {Row{1, 300}, Row{10, 200}, Row{100, 50}}) {
        const int runs = std::max(1, static_cast<int>(row.runs * scale));
        std::vector<double> late;
        for (int i = 0; i < runs; ++i) late.push_back(measureOnce(service, row.delayMs));
        std::sort(late.begin(), late.end());
        std::printf("%6u ms %6d %10.1f %10.1f %10.1f %10.1f\n", row.delayMs, runs, late.front(),
                    percentile(late, 0.5), percentile(late, 0.99), late.back());
    }
    return 0;
}
