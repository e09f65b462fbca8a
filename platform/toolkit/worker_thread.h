// Worker threads: created suspended, started by ResumeThread, and gone by
// themselves when their procedure returns.
//
// BeginThread makes the thread at once (so that a failure shows as nullptr)
// but it waits before its procedure until ResumeThread. When the procedure
// returns, the WorkerThread object deletes itself: its owner keeps the
// pointer only while the thread runs. A ThreadHandle, taken before the
// thread is resumed, stays valid after that: it tells whether the thread
// has ended, gives its exit code and can be waited on with a timeout. A
// waiter that saw the end also joins the thread, so no thread is left
// behind once a wait has succeeded.
//
// WorkerThreads keeps the handles of the workers an owner has started, so
// that none is left behind: Reap joins and forgets the ones that have ended,
// JoinAll ends them all (calling release between waits, so that a worker
// blocked elsewhere, in a device write for instance, is let go again and
// again until it has returned).
//
// Threads: BeginThread, ResumeThread and GetHandle from the owner thread;
// a ThreadHandle from any thread; a WorkerThreads from its owner thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform::toolkit {

inline constexpr std::uint32_t INFINITE_WAIT = 0xFFFFFFFFu;

class ThreadHandle {
public:
    struct State;
    ThreadHandle() = default;
    explicit ThreadHandle(std::shared_ptr<State> state) : state_(std::move(state)) {}

    explicit operator bool() const { return state_ != nullptr; }
    // True when the procedure has returned. An empty handle counts as ended.
    bool HasEnded() const;
    // Waits until the procedure has returned or timeoutMs has passed;
    // true when it has returned.
    bool Wait(std::uint32_t timeoutMs = INFINITE_WAIT) const;
    std::optional<unsigned> ExitCode() const;  // empty while it runs

private:
    std::shared_ptr<State> state_;
};

class WorkerThread {
public:
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Starts the procedure; the object may be gone when this returns.
    void ResumeThread();
    ThreadHandle GetHandle() const { return ThreadHandle(state_); }

private:
    friend WorkerThread* BeginThread(std::function<unsigned()> procedure);
    explicit WorkerThread(std::shared_ptr<ThreadHandle::State> state);
    ~WorkerThread();
    static void Main(WorkerThread* self);

    std::shared_ptr<ThreadHandle::State> state_;
};

// A suspended worker that will run procedure; nullptr when no thread can be
// made.
WorkerThread* BeginThread(std::function<unsigned()> procedure);

// Test seam: the next count calls of BeginThread (from any thread) make no
// thread and give nullptr, as when the system refuses another thread, so
// that each caller's way out of that failure can be tried.
void FailNextThreadCreations(int count);

class WorkerThreads {
public:
    void Add(ThreadHandle handle);
    // Joins and forgets the workers that have ended.
    void Reap();
    // True while a worker added here has not ended.
    bool AnyRunning() const;
    // Calls release, waits up to stepMs for the workers, and again, until
    // every one has ended; then forgets them all.
    void JoinAll(const std::function<void()>& release, std::uint32_t stepMs = 20);
    std::size_t Count() const { return handles_.size(); }

private:
    std::vector<ThreadHandle> handles_;
};

}  // namespace platform::toolkit
