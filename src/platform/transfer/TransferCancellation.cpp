/*
 * Raising a cancel sets a lasting flag, then wakes sleepers and registered wakers under one mutex.
 */
#include "platform/transfer/TransferCancellation.h"

namespace albumen::transfer {

void TransferCancellation::cancel()
{
    std::lock_guard lock(m_mutex);
    // Set under the mutex, or a sleeper between its check and its wait would miss the
    // notification.
    m_cancelled.store(true, std::memory_order_release);
    // Wakers run with the mutex held, so they must not add or remove wakers.
    for (auto& [handle, waker] : m_wakers)
        waker();
    m_condition.notify_all();
}

bool TransferCancellation::sleepFor(std::chrono::milliseconds duration)
{
    std::unique_lock lock(m_mutex);
    return !m_condition.wait_for(lock, duration, [this] { return isCancelled(); });
}

TransferCancellation::WakeHandle TransferCancellation::addWaker(std::function<void()> waker)
{
    std::lock_guard lock(m_mutex);
    const WakeHandle handle = m_nextHandle++;
    m_wakers.emplace(handle, std::move(waker));
    return handle;
}

void TransferCancellation::removeWaker(WakeHandle handle)
{
    // Waits out a running cancel(): the waker is not called after this returns.
    std::lock_guard lock(m_mutex);
    m_wakers.erase(handle);
}

} // namespace albumen::transfer
