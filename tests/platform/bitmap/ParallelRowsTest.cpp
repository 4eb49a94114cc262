#include "platform/bitmap/ParallelRows.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "NoMoreThreads.h"
#include "RestrictedAffinity.h"
#include "StateWait.h"

namespace albumen::test {
namespace {

// The threads that share a big job. The bands wait until `expected` threads have come, so
// that every thread started gets one however late a busy machine runs it (a job that starts
// fewer keeps them waiting until a time only a fault reaches); then each band takes a
// moment, so that a thread more than expected would get some of them too.
std::size_t threadsOfABigJob(std::size_t expected)
{
    std::mutex lock;
    std::condition_variable arrived;
    std::set<std::thread::id> threads;
    const auto deadline
        = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStateWaitMs);
    detail::parallelChunks(64, 1, 100000000, [&](int, int) {
        {
            std::unique_lock guard(lock);
            threads.insert(std::this_thread::get_id());
            arrived.notify_all();
            arrived.wait_until(guard, deadline, [&] { return threads.size() >= expected; });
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
        const std::size_t usable = std::size_t(UsableProcessorCount());
        EXPECT_EQ(threadsOfABigJob(usable), usable) << count;
        EXPECT_LE(threadsOfABigJob(usable), std::size_t(count)) << count;
    }
}

TEST(ParallelRows, ASmallJobStaysOnTheCallersThread)
{
    std::set<std::thread::id> threads;
    detail::parallelChunks(
        64, 1, 1000, [&](int, int) { threads.insert(std::this_thread::get_id()); });
    EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
}

// Under a thread or memory limit no helper may start: the caller's thread does every band,
// where the helpers already started were left running into the end of the process.
TEST(ParallelRows, ABigJobIsDoneWhereNoHelperCanStart)
{
    if (UsableProcessorCount() < 2)
        GTEST_SKIP() << "a job on one processor starts no helper";
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(30);
        if (!NoMoreThreadsForThisUser())
            ::_exit(90);
        std::atomic<int> bands{0};
        try {
            detail::parallelChunks(
                64, 1, 100000000, [&](int begin, int end) { bands += end - begin; });
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(bands == 64 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status))
        << "the job ended the process (signal " << WTERMSIG(status) << ")";
    if (WEXITSTATUS(status) == 90)
        GTEST_SKIP() << "no thread limit can be set here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
} // namespace albumen::test
