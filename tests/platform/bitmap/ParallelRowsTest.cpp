#include "platform/bitmap/ParallelRows.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "RestrictedAffinity.h"

namespace albumen::test {
namespace {

// The threads that share a big job: bands that take a moment each, so every thread started
// gets some of them.
std::size_t threadsOfABigJob()
{
    std::mutex lock;
    std::set<std::thread::id> threads;
    detail::parallelChunks(64, 1, 100000000, [&](int, int) {
        {
            std::lock_guard guard(lock);
            threads.insert(std::this_thread::get_id());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    });
    return threads.size();
}

TEST(ParallelRows, ABigJobRunsOnAsManyThreadsAsTheProcessMayUseProcessors)
{
    for (const int count : {1, 2, 3}) {
        RestrictedAffinity affinity(count);
        if (!affinity.applied(count))
            GTEST_SKIP() << "this machine does not let the test run on " << count << " processors";
        EXPECT_EQ(threadsOfABigJob(), std::size_t(UsableProcessorCount())) << count;
        EXPECT_LE(threadsOfABigJob(), std::size_t(count)) << count;
    }
}

TEST(ParallelRows, ASmallJobStaysOnTheCallersThread)
{
    std::set<std::thread::id> threads;
    detail::parallelChunks(
        64, 1, 1000, [&](int, int) { threads.insert(std::this_thread::get_id()); });
    EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
}

} // namespace
} // namespace albumen::test
