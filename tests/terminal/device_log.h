// What a device on a pseudo-terminal receives, read on a thread of its own
// with the time each piece arrived, while the test's thread serves the
// window; and texts of lines that the send edit lays out quickly.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/pty_pair.h"

namespace testing_support {

// Reads what the device receives on a thread of its own, with the time each
// piece arrived, while the test's thread serves the window.
class DeviceLog {
public:
    explicit DeviceLog(testing_support::PtyPair& device) : device_(device) {
        reader_ = std::thread([this] {
            while (!stop_) {
                std::string got = device_.readAvailable(std::chrono::milliseconds(5));
                if (got.empty()) {
                    // With the port closed the master reports a hang-up at
                    // once: look again a little later instead of spinning.
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    continue;
                }
                std::scoped_lock lock(mutex_);
                arrivals_.insert(arrivals_.end(), got.size(), std::chrono::steady_clock::now());
                bytes_ += got;
            }
        });
    }
    ~DeviceLog() {
        stop_ = true;
        reader_.join();
    }
    std::string bytes() const {
        std::scoped_lock lock(mutex_);
        return bytes_;
    }
    std::size_t size() const { return bytes().size(); }
    std::vector<std::chrono::steady_clock::time_point> arrivals() const {
        std::scoped_lock lock(mutex_);
        return arrivals_;
    }

private:
    testing_support::PtyPair& device_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::string bytes_;
    std::vector<std::chrono::steady_clock::time_point> arrivals_;
    std::thread reader_;
};

// Lines of text of about the given size (the send edit lays out short lines
// quickly; one very long line would take it long).
inline std::string Lines(std::size_t size) {
    std::string text;
    while (text.size() < size) text += std::string(78, 'x') + "\r\n";
    return text;
}

}  // namespace testing_support
