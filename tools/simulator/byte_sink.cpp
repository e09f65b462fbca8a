/*
 * Opens a truncated output file for a sink and writes to it with a loop that finishes short
 * writes, reporting errors with the file's path.
 */
#include "tools/simulator/byte_sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace simulator {

using platform::Result;
using platform::Status;

Result<ByteSink> ByteSink::create(const std::string& path) {
    ByteSink sink;
    sink.fd_.reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    // On failure no sink is returned, only the open error with errno's text.
    if (!sink.fd_.valid()) return Status::fromErrno("open " + path);
    sink.path_ = path;
    return sink;
}

Status ByteSink::write(std::string_view bytes) {
    // A default-constructed sink has no valid descriptor, so writing to it succeeds without doing
    // anything.
    while (fd_.valid() && !bytes.empty()) {
        ssize_t written = ::write(fd_.get(), bytes.data(), bytes.size());
        // An interrupted write is retried. A short write drops what was taken and loops on the
        // rest.
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return Status::fromErrno("write " + path_);
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

}  // namespace simulator
