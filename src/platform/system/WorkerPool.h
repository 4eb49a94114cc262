#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace albumen {

// Whether a task handed to a pool with no worker runs at once on the calling thread or is
// refused (the caller then says that the work could not be done).
enum class WhenNoWorker { Refuse, RunOnCaller };

// A fixed set of worker threads, all made when the pool is made. A thread pool that makes
// its threads when work comes (QThreadPool) takes a task it may never run: where the system
// lets no thread start at that moment the task waits for ever, and so does whoever waits for
// the pool, down to the program's end. Here a pool knows from the start how many workers it
// has; with none, a task is refused or run by the caller, never left queued.
//
// No wait on a pool is without an end: a worker can be stuck in a read of an outside file (a
// FIFO, a device, a dead network share) that no cancel reaches. A pool destroyed while such a
// task runs waits for it a little and then leaves the worker behind: the worker ends when its
// read does, or with the process.
class WorkerPool {
public:
    // How long the destructor waits for the tasks still running before it leaves them behind.
    static constexpr std::chrono::milliseconds kLeaveBehindAfter{1500};

    // Starts up to `threads` workers (at least one is tried) now.
    explicit WorkerPool(int threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // The workers that could be started.
    int ThreadCount() const { return threads_; }

    // Queues the task; tasks of a higher priority go first, equal ones in order. Where the
    // pool has no worker the task is refused (false) or run now on this thread.
    bool Start(std::function<void()> task, int priority = 0,
        WhenNoWorker whenNoWorker = WhenNoWorker::Refuse);
    // Drops the tasks not yet started.
    void Clear();
    // Waits until no task is queued or running, for `limit` at most; false where work is left.
    bool WaitForDone(std::chrono::milliseconds limit);
    // Tasks queued or running.
    int PendingTaskCount() const;

    // Workers of destroyed pools still running a task they could not leave (for the
    // program's end: the process need not wait for them once its work is written).
    static int WorkersLeftBehind();
    // A thread of its own whose owner stopped waiting for it (a library call that does not
    // return) counts with them from CountLeftBehind until it calls LeftBehindEnded.
    static void CountLeftBehind();
    static void LeftBehindEnded();

private:
    struct State;
    std::shared_ptr<State> state_;
    int threads_ = 0;
};

} // namespace albumen
