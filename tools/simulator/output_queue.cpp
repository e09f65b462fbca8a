#include "tools/simulator/output_queue.h"

#include <unistd.h>

#include <cerrno>

namespace simulator {

platform::Result<std::size_t> OutputQueue::writeTo(int fd) {
    std::size_t taken = 0;
    while (!empty()) {
        ssize_t written = ::write(fd, buffer_.data() + head_, size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && errno == EAGAIN) break;
        if (written < 0) return platform::Status::fromErrno("write to the pty master");
        head_ += static_cast<std::size_t>(written);
        taken += static_cast<std::size_t>(written);
    }
    // Drop what has been written once it is most of the buffer, so appends
    // stay cheap without moving bytes on every write.
    if (head_ > 0 && head_ >= buffer_.size() / 2) {
        buffer_.erase(0, head_);
        head_ = 0;
    }
    return taken;
}

}  // namespace simulator
