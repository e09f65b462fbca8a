// A pseudo-terminal whose master side the test holds as "the device".
//
// The slave path is what the code under test opens. The master is
// non-blocking; readExactly and writeAll wait with poll and a deadline so a
// failing test ends instead of hanging. closeMaster makes the device vanish.
//
// On Windows (pty_pair_win32.cpp) the terminal belongs to the Linux helper
// pty_device, which links it as COMn (see wine/pty_device_client.h): the
// pair then stands for that COM port's device side, made by BoundPorts;
// its slave path is the port's device path (\\.\COMn) and it has no
// master descriptor of the test's own (masterFd() is -1).
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace testing_support {

class PtyPair {
public:
    PtyPair();  // throws std::runtime_error when no pty can be made
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& slavePath() const { return slavePath_; }
    int masterFd() const { return master_; }

    // Writes all bytes to the master (they arrive at the slave as received data).
    void writeAll(const std::string& bytes);
    // Writes what the master takes now, at most size bytes; how many it took
    // (0 when its buffer is full).
    std::size_t writeSome(const char* bytes, std::size_t size);
    // Reads exactly n bytes that the slave side sent, or fewer on timeout.
    std::string readExactly(std::size_t n,
                            std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Reads what is there within timeout (at least one byte, if any comes).
    std::string readAvailable(std::chrono::milliseconds timeout = std::chrono::milliseconds(200));
    void closeMaster();

private:
    friend class BoundPorts;  // on Windows it names the COM port
    int comNumber_ = 0;
    int master_ = -1;
    int rawSlave_ = -1;  // kept open briefly to set raw mode before tests open it
    std::string slavePath_;
};

}  // namespace testing_support
