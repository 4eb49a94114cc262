#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>

namespace albumen::transfer {

// A cancel request that any thread may raise while another thread is blocked in a
// transfer or a pause: raising it wakes every waiter at once, so a cancelled
// transfer ends within a few milliseconds instead of at its next time-out.
class TransferCancellation {
public:
    using WakeHandle = int;

    void cancel();
    bool isCancelled() const { return m_cancelled.load(std::memory_order_acquire); }

    // Sleeps for the given time unless cancelled first; true when the full time passed.
    bool sleepFor(std::chrono::milliseconds duration);

    // A waiter registers how to wake it; cancel() calls it from the cancelling thread.
    WakeHandle addWaker(std::function<void()> waker);
    void removeWaker(WakeHandle handle);

private:
    std::atomic<bool> m_cancelled{false};
    std::mutex m_mutex;
    std::condition_variable m_condition;
    std::map<WakeHandle, std::function<void()>> m_wakers;
    WakeHandle m_nextHandle = 1;
};

} // namespace albumen::transfer
