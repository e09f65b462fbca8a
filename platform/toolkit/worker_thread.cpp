/*
 * Runs each procedure on a std::thread that blocks on State's condition variable until
 * ResumeThread sets resumed, then records ended and the exit code under the same mutex. State is
 * shared by the self-deleting WorkerThread, the running thread and every ThreadHandle copy, so
 * whichever reference goes last destroys it. A successful wait joins the thread, and WorkerThreads
 * holds handles so that an owner can reap or join them.
 */
#include "platform/toolkit/worker_thread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace platform::toolkit {

struct ThreadHandle::State {
    std::mutex mutex;
    std::condition_variable changed;
    bool resumed = false;
    bool ended = false;
    unsigned exitCode = 0;
    std::function<unsigned()> procedure;
    std::thread thread;

    // Main keeps a reference until it returns, so with no handle left this runs on the ending
    // thread itself, where join cannot succeed.
    ~State() {
        // The last owner may be the thread itself, at its very end.
        if (!thread.joinable()) return;
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach();
        else
            thread.join();
    }
};

bool ThreadHandle::HasEnded() const {
    if (!state_) return true;
    std::scoped_lock lock(state_->mutex);
    return state_->ended;
}

bool ThreadHandle::Wait(std::uint32_t timeoutMs) const {
    if (!state_) return true;
    std::unique_lock lock(state_->mutex);
    const auto ended = [&] { return state_->ended; };
    if (timeoutMs == INFINITE_WAIT) {
        state_->changed.wait(lock, ended);
    } else if (!state_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), ended)) {
        return false;
    }
    // The procedure has returned; the thread only unwinds: join it so that
    // nothing of it outlives a successful wait.
    if (state_->thread.joinable() && state_->thread.get_id() != std::this_thread::get_id())
        state_->thread.join();
    return true;
}

std::optional<unsigned> ThreadHandle::ExitCode() const {
    if (!state_) return std::nullopt;
    std::scoped_lock lock(state_->mutex);
    return state_->ended ? std::optional<unsigned>(state_->exitCode) : std::nullopt;
}

WorkerThread::WorkerThread(std::shared_ptr<ThreadHandle::State> state) : state_(std::move(state)) {}

WorkerThread::~WorkerThread() = default;

void WorkerThread::ResumeThread() {
    auto state = state_;  // `this` may be deleted as soon as the lock is released
    {
        std::scoped_lock lock(state->mutex);
        state->resumed = true;
    }
    state->changed.notify_all();
}

void WorkerThread::Main(WorkerThread* self) {
    auto state = self->state_;
    {
        std::unique_lock lock(state->mutex);
        state->changed.wait(lock, [&] { return state->resumed; });
    }
    unsigned exitCode = 0xFFFFFFFFu;
    try {
        exitCode = state->procedure();
    } catch (...) {
        // A procedure must not take the process down; it ends with ~0.
    }
    // The object is deleted before ended is set, so once a wait succeeds it is gone and the
    // owner's pointer must not be used.
    delete self;
    {
        std::scoped_lock lock(state->mutex);
        state->ended = true;
        state->exitCode = exitCode;
        // This releases what the procedure captured now, rather than when the last handle goes.
        state->procedure = nullptr;
    }
    state->changed.notify_all();
}

namespace {

std::atomic<int> g_failingCreations{0};

// Takes one of the failures a test asked for; false when none is left.
bool TakeFailingCreation() {
    int left = g_failingCreations.load();
    // On failure compare_exchange_weak reloads left, so concurrent callers each take a different
    // failure; after a count of 2 the first two calls fail and the third makes a thread.
    while (left > 0 && !g_failingCreations.compare_exchange_weak(left, left - 1)) {
    }
    return left > 0;
}

}  // namespace

void FailNextThreadCreations(int count) { g_failingCreations = count; }

WorkerThread* BeginThread(std::function<unsigned()> procedure) {
    if (TakeFailingCreation()) return nullptr;
    auto state = std::make_shared<ThreadHandle::State>();
    state->procedure = std::move(procedure);
    auto* self = new WorkerThread(state);
    try {
        // Main first takes this mutex, so the new thread starts its wait only after state->thread
        // holds it.
        std::scoped_lock lock(state->mutex);
        state->thread = std::thread(&WorkerThread::Main, self);
    } catch (const std::system_error&) {
        // No thread was made, so State's destructor finds nothing joinable when self's reference
        // and the local one go.
        delete self;
        return nullptr;
    }
    return self;
}

void WorkerThreads::Add(ThreadHandle handle) {
    if (handle) handles_.push_back(std::move(handle));
}

void WorkerThreads::Reap() {
    std::erase_if(handles_, [](const ThreadHandle& handle) {
        return handle.HasEnded() && handle.Wait(0);  // the wait joins it
    });
}

bool WorkerThreads::AnyRunning() const {
    for (const ThreadHandle& handle : handles_)
        if (!handle.HasEnded()) return true;
    return false;
}

void WorkerThreads::JoinAll(const std::function<void()>& release, std::uint32_t stepMs) {
    for (const ThreadHandle& handle : handles_) {
        for (;;) {
            if (release) release();
            // With stepMs 20, release runs about every 20 ms until this worker ends; workers are
            // waited for one after another, in the order they were added.
            if (handle.Wait(stepMs)) break;
        }
    }
    handles_.clear();
}

}  // namespace platform::toolkit
