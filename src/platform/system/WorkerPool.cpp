#include "platform/system/WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace albumen {

namespace {

std::atomic<int> g_leftBehind{0};

} // namespace

// What the workers share with the pool; a worker left behind keeps it alive after the pool.
struct WorkerPool::State {
    std::mutex mutex;
    std::condition_variable workReady;
    std::condition_variable changed;
    // Ordered by priority, highest first, then by arrival.
    std::map<std::pair<int, long long>, std::function<void()>> queue;
    long long arrivals = 0;
    int running = 0;
    int alive = 0;
    bool stopping = false;
    bool abandoned = false;

    bool idle() const { return queue.empty() && running == 0; }

    void work()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            workReady.wait(lock, [this] { return stopping || !queue.empty(); });
            if (stopping)
                break;
            auto first = queue.begin();
            std::function<void()> task = std::move(first->second);
            queue.erase(first);
            ++running;
            lock.unlock();
            try {
                task();
            } catch (const std::exception& error) {
                // A task reports its own failures; one that escapes must not end the worker
                // (nor, uncaught on a thread, the program).
                std::fprintf(stderr, "albumen: a background task failed: %s\n", error.what());
            } catch (...) {
                std::fprintf(stderr, "albumen: a background task failed\n");
            }
            task = nullptr; // what it holds goes before the lock is taken again
            lock.lock();
            --running;
            if (idle())
                changed.notify_all();
        }
        --alive;
        if (abandoned)
            --g_leftBehind;
        changed.notify_all();
    }
};

WorkerPool::WorkerPool(int threads) : state_(std::make_shared<State>())
{
    threads = std::max(1, threads);
    for (int i = 0; i < threads; ++i) {
        try {
            // Detached from the start: the pool's end waits for its workers with a limit,
            // which a join cannot.
            std::thread([state = state_] { state->work(); }).detach();
        } catch (const std::system_error&) {
            break; // the system lets no further thread start: the pool works with those it has
        }
        ++threads_;
    }
    const std::lock_guard lock(state_->mutex);
    state_->alive += threads_;
}

WorkerPool::~WorkerPool()
{
    std::unique_lock lock(state_->mutex);
    std::map<std::pair<int, long long>, std::function<void()>> dropped;
    dropped.swap(state_->queue);
    state_->stopping = true;
    state_->workReady.notify_all();
    if (!state_->changed.wait_for(lock, kLeaveBehindAfter, [this] { return state_->alive == 0; })) {
        state_->abandoned = true;
        g_leftBehind += state_->alive;
    }
    lock.unlock();
}

bool WorkerPool::Start(std::function<void()> task, int priority, WhenNoWorker whenNoWorker)
{
    if (threads_ == 0) {
        if (whenNoWorker == WhenNoWorker::Refuse)
            return false;
        task();
        return true;
    }
    const std::lock_guard lock(state_->mutex);
    state_->queue.emplace(std::pair(-priority, state_->arrivals++), std::move(task));
    state_->workReady.notify_one();
    return true;
}

void WorkerPool::Clear()
{
    std::map<std::pair<int, long long>, std::function<void()>> dropped;
    const std::lock_guard lock(state_->mutex);
    dropped.swap(state_->queue);
    if (state_->idle())
        state_->changed.notify_all();
}

bool WorkerPool::WaitForDone(std::chrono::milliseconds limit)
{
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, limit, [this] { return state_->idle(); });
}

int WorkerPool::PendingTaskCount() const
{
    const std::lock_guard lock(state_->mutex);
    return int(state_->queue.size()) + state_->running;
}

int WorkerPool::WorkersLeftBehind()
{
    return g_leftBehind.load();
}

void WorkerPool::CountLeftBehind()
{
    ++g_leftBehind;
}

void WorkerPool::LeftBehindEnded()
{
    --g_leftBehind;
}

} // namespace albumen
