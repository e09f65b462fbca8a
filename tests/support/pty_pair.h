// A pseudo-terminal whose master side the test holds as "the device".
//
// The slave path is what the code under test opens. The master is
// non-blocking; readExactly and writeAll wait with poll and a deadline so a
// failing test ends instead of hanging. closeMaster makes the device vanish.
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
    // Reads exactly n bytes that the slave side sent, or fewer on timeout.
    std::string readExactly(std::size_t n,
                            std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Reads what is there within timeout (at least one byte, if any comes).
    std::string readAvailable(std::chrono::milliseconds timeout = std::chrono::milliseconds(200));
    void closeMaster();

private:
    int master_ = -1;
    int rawSlave_ = -1;  // kept open briefly to set raw mode before tests open it
    std::string slavePath_;
};

}  // namespace testing_support
