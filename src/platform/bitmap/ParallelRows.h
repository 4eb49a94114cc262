#pragma once

#include "platform/system/Processors.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace albumen::detail {

// Runs work(begin, end) over [0, count) in chunks of `chunk`, on up to all the cores this
// process may use when the job is big enough to repay starting threads (`cost` is a rough
// count of pixel operations).
inline void parallelChunks(
    int count, int chunk, long long cost, const std::function<void(int, int)>& work)
{
    if (count <= 0)
        return;
    chunk = std::max(1, chunk);
    const int chunks = (count + chunk - 1) / chunk;
    const int threads = cost < 400000 ? 1 : std::min({UsableProcessorCount(), 8, chunks});
    if (threads <= 1) {
        work(0, count);
        return;
    }
    std::atomic<int> next{0};
    std::exception_ptr failure;
    std::mutex failureLock;
    auto run = [&] {
        try {
            for (int c = next++; c < chunks; c = next++)
                work(c * chunk, std::min(count, (c + 1) * chunk));
        } catch (...) {
            // Out of memory in a band, say: stop handing out work and rethrow on the caller's
            // thread.
            next = chunks;
            std::lock_guard lock(failureLock);
            if (!failure)
                failure = std::current_exception();
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(threads - 1);
    // Under a memory or thread limit a helper may not start: those that did and this thread
    // share the work.
    for (int t = 1; t < threads; ++t) {
        try {
            pool.emplace_back(run);
        } catch (const std::system_error&) {
            break;
        }
    }
    run();
    for (auto& t : pool)
        t.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace albumen::detail
