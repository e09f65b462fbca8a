#include "terminal/rx_log.h"

#include <chrono>

platform::Result<std::unique_ptr<RxLog>> RxLog::Start(const platform::NativePath& path,
                                                      std::function<void()> onFailure) {
    auto file = platform::File::open(path, platform::File::Mode::CreateWrite);
    if (!file.ok()) return file.status();
    std::unique_ptr<RxLog> log(new RxLog(std::move(file.value()), std::move(onFailure)));
    log->writer_ = std::thread([raw = log.get()] { raw->Run(); });
    return log;
}

RxLog::RxLog(platform::File file, std::function<void()> onFailure)
    : file_(std::move(file)), onFailure_(std::move(onFailure)) {}

RxLog::~RxLog() { Stop(); }

void RxLog::Append(const void* bytes, std::size_t n) {
    std::lock_guard lock(mutex_);
    if (failed_ || stopping_) return;
    const bool wasBelow = pending_.size() < kWriteAtBytes;
    pending_.append(static_cast<const char*>(bytes), n);
    if (wasBelow && pending_.size() >= kWriteAtBytes) wake_.notify_one();
}

platform::Status RxLog::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (writer_.joinable()) writer_.join();
    const platform::Status closed = file_.close();
    std::lock_guard lock(mutex_);
    if (!failed_ && !closed.ok()) {
        failed_ = true;
        failure_ = closed;
    }
    return failure_;
}

platform::Status RxLog::Failure() const {
    std::lock_guard lock(mutex_);
    return failure_;
}

std::uint64_t RxLog::Written() const {
    std::lock_guard lock(mutex_);
    return written_;
}

// The buffer is swapped out under the lock and written outside it, so the
// window's appends wait for a swap at most, never for the disk. The file is
// made to reach the disk once a second during a flood (a sync per batch
// would cost the flood its speed), and as soon as the bytes stop.
void RxLog::Run() {
    using Clock = std::chrono::steady_clock;
    std::string batch;
    bool unsynced = false;
    Clock::time_point lastSync = Clock::now();
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait_for(lock, std::chrono::milliseconds(kWriteEveryMs),
                       [this] { return stopping_ || pending_.size() >= kWriteAtBytes; });
        const bool last = stopping_;
        batch.clear();
        batch.swap(pending_);
        lock.unlock();
        platform::Status status;
        if (!batch.empty()) {
            status = file_.writeAll(batch.data(), batch.size());
            unsynced = true;
        }
        if (status.ok() && unsynced &&
            (batch.empty() || last || Clock::now() - lastSync >= std::chrono::seconds(1))) {
            status = file_.flushToDisk();
            unsynced = false;
            lastSync = Clock::now();
        }
        lock.lock();
        if (!status.ok()) return Fail(std::move(status), lock);
        written_ += batch.size();
        if (last) return;
    }
}

void RxLog::Fail(platform::Status status, std::unique_lock<std::mutex>& lock) {
    failed_ = true;
    failure_ = std::move(status);
    std::string().swap(pending_);
    lock.unlock();
    if (onFailure_) onFailure_();
}
