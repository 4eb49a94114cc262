#include "platform/system/ThreadRoom.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QThreadPool>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "InChild.h"
#include "NoMoreThreads.h"

namespace albumen::test {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

long long addressSpaceInUse()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmSize:"))
            return line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

TEST(ThreadRoom, CountsTheThreadsTheSystemLetsRunAndKeepsAPoolFromWaitingForEver)
{
    EXPECT_EQ(ThreadsThatCanRun(6), 6);
    const int code = RunInChild([] {
        if (!NoMoreThreadsForThisUser())
            return 90;
        if (ThreadsThatCanRun(6) != 0)
            return 1;
        // The pool's workers cannot be made: the call says so once its wait is over.
        QThreadPool pool;
        const auto started = std::chrono::steady_clock::now();
        if (KeepPoolThreads(pool, 3, std::chrono::milliseconds(300)) != 0)
            return 2;
        if (std::chrono::steady_clock::now() - started > std::chrono::seconds(10))
            return 3;
        // Waiting for that pool would never end.
        ::_exit(0);
    });
    if (code == 90)
        GTEST_SKIP() << "no thread limit can be set here";
    EXPECT_EQ(code, 0);
}

TEST(ThreadRoom, KeptWorkersServeTasksWithoutNewThreads)
{
    const int code = RunInChild([] {
        QThreadPool pool;
        if (KeepPoolThreads(pool, 3, std::chrono::seconds(20)) != 3)
            return 1;
        if (!NoMoreThreadsForThisUser())
            return 90;
        // Three tasks that each wait for the other two run only on three workers at once.
        std::atomic<int> running{0};
        for (int i = 0; i < 3; ++i)
            pool.start([&running] {
                ++running;
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                while (running < 3 && std::chrono::steady_clock::now() < until)
                    std::this_thread::yield();
            });
        return pool.waitForDone(25000) && running == 3 ? 0 : 2;
    });
    if (code == 90)
        GTEST_SKIP() << "no thread limit can be set here";
    EXPECT_EQ(code, 0);
}

// Under an address-space limit each thread's first allocation may reserve an arena of 64 MB:
// with the arenas capped, a dozen workers of 8 MB stacks fit in 160 MB.
TEST(ThreadRoom, AnAddressLimitLeavesRoomForThreadsOnceArenasAreCapped)
{
    if (kAddressSanitizer)
        GTEST_SKIP() << "the address sanitizer reserves more address space than any limit";
    EXPECT_EQ(FitMallocArenasToAddressLimit(), 0) << "no limit: nothing changes";
    EXPECT_EQ(AddressSpaceLeft(), -1);
    const long long inUse = addressSpaceInUse();
    // Below 512 MB a quarter of the limit holds one arena at most.
    const long long limit = inUse + (160LL << 20);
    if (inUse < 0 || limit >= (512LL << 20))
        GTEST_SKIP() << "this process already uses " << inUse << " bytes of address space";
    const int code = RunInChild([&] {
        const rlimit room{rlim_t(limit), rlim_t(limit)};
        if (::setrlimit(RLIMIT_AS, &room) != 0)
            return 90;
        if (FitMallocArenasToAddressLimit() != 1)
            return 1;
        const long long left = AddressSpaceLeft();
        if (left <= (150LL << 20) || left > (160LL << 20))
            return 2;
        return ThreadsThatCanRun(12) == 12 ? 0 : 3;
    });
    if (code == 90)
        GTEST_SKIP() << "no address-space limit can be set here";
    EXPECT_EQ(code, 0);
}

} // namespace
} // namespace albumen::test
