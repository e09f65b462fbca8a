// Bytes waiting to go out through the non-blocking master, in order: echoed
// bytes, periodic lines and generated chunks, each appended whole.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace simulator {

class OutputQueue {
public:
    void append(std::string_view bytes) { buffer_.append(bytes); }
    std::size_t size() const { return buffer_.size() - head_; }
    bool empty() const { return size() == 0; }
    // Writes what the master takes now. Returns the number of bytes taken;
    // stops without error when the master is full (EAGAIN).
    platform::Result<std::size_t> writeTo(int fd);

private:
    std::string buffer_;
    std::size_t head_ = 0;  // bytes before head_ have been written
};

}  // namespace simulator
