// What the remote-port tests share: awkward bytes, reading with a deadline,
// opening on a thread while the test plays the server, and Telnet frames.
// Linux and Windows.
#pragma once

#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "platform/serial/serial_device.h"

namespace remote_test {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

inline double millisecondsSince(Clock::time_point from) {
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

// Everything from 0x00 to 0xFF, then runs of 0xFF of every length to 9:
// an escape that goes wrong shows as a lost, doubled or swallowed byte.
inline std::string awkwardBytes() {
    std::string out;
    for (int b = 0; b < 256; ++b) out.push_back(static_cast<char>(b));
    for (int run = 1; run <= 9; ++run) out += std::string(static_cast<std::size_t>(run), '\xff') + "|";
    return out;
}

// The bytes as a Telnet peer sends them: every 0xFF doubled.
inline std::string doubled(const std::string& bytes) {
    std::string out;
    for (const char c : bytes) {
        out += c;
        if (c == '\xff') out += c;
    }
    return out;
}

// Reads from the device until n bytes have come or the timeout passes.
inline std::string readFromDevice(platform::SerialDevice& device, std::size_t n,
                                  std::chrono::milliseconds timeout = 5s) {
    std::string got;
    const auto deadline = Clock::now() + timeout;
    char buffer[4096];
    while (got.size() < n && Clock::now() < deadline) {
        auto r = device.read(buffer, std::min(sizeof buffer, n - got.size()));
        if (!r) break;
        if (r.value() == 0) std::this_thread::sleep_for(1ms);
        got.append(buffer, r.value());
    }
    return got;
}

// Opens `url` on a thread, so that the test can play the server meanwhile.
inline std::future<platform::Status> openLater(platform::SerialDevice& device, const std::string& url) {
    return std::async(std::launch::async, [&device, url] { return device.open(url); });
}

inline const std::string kAgreeComPort = "\xff\xfd\x2c";  // IAC DO COM-PORT-OPTION

// IAC SB COM-PORT-OPTION code value IAC SE (value not escaped: tests use
// values without 0xFF).
inline std::string comFrame(unsigned char code, std::string value) {
    return "\xff\xfa\x2c" + std::string(1, static_cast<char>(code)) + value + "\xff\xf0";
}

}  // namespace remote_test
