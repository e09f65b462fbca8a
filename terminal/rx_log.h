// The log file: received bytes appended to a file by a writer thread of its
// own, so that a slow disk never holds up the window.
//
// Append (window thread) adds bytes to a pending buffer and returns at once;
// the writer takes the whole buffer when it holds kWriteAtBytes or when
// kWriteEveryMs has passed since the last write and writes it; what it
// wrote reaches the disk (File::flushToDisk) within a second, and at once
// when the bytes stop coming. Stop writes what is pending, makes it reach the disk and
// closes the file; the destructor stops.
//
// A write that fails ends the writer: the failure is kept (Failure), later
// appends are dropped, and onFailure runs once on the writer thread (it
// only posts a notice: the window stops the log and says so). What was
// written before the failure stays in the file as written: the file is
// never truncated or rewritten.
//
// The pending buffer has no bound: a disk slower than the port lets it grow
// until the disk catches up (a port gives at most some hundred KiB/s).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/files/file.h"
#include "platform/status.h"

class RxLog {
public:
    static constexpr std::size_t kWriteAtBytes = std::size_t{1} << 20;
    static constexpr int kWriteEveryMs = 250;

    // Creates (or empties) the file and starts the writer.
    static platform::Result<std::unique_ptr<RxLog>> Start(const platform::NativePath& path,
                                                          std::function<void()> onFailure);
    ~RxLog();
    RxLog(const RxLog&) = delete;
    RxLog& operator=(const RxLog&) = delete;

    void Append(const void* bytes, std::size_t n);
    // Writes what is pending and closes; the first failure, if any. Once.
    platform::Status Stop();
    platform::Status Failure() const;
    std::uint64_t Written() const;  // bytes in the file

private:
    RxLog(platform::File file, std::function<void()> onFailure);
    void Run();
    void Fail(platform::Status status, std::unique_lock<std::mutex>& lock);

    platform::File file_;
    std::function<void()> onFailure_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::string pending_;
    bool stopping_ = false;
    bool failed_ = false;
    platform::Status failure_;
    std::uint64_t written_ = 0;
    std::thread writer_;
};
