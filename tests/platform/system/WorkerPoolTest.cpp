#include "platform/system/WorkerPool.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "InChild.h"
#include "NoMoreThreads.h"
#include "StateWait.h"

namespace albumen::test {
namespace {

using namespace std::chrono_literals;

// Waits for a state the workers reach, as long as a working program may take.
template <typename Done>
bool reached(Done done)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStateWaitMs);
    while (!done() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(5ms);
    return done();
}

TEST(WorkerPool, RunsTasksByPriorityAndWaitsForThem)
{
    WorkerPool pool(1);
    ASSERT_EQ(pool.ThreadCount(), 1);
    std::mutex gate;
    std::unique_lock held(gate);
    std::vector<int> order;
    std::mutex orderLock;
    const auto note = [&](int value) {
        const std::lock_guard lock(orderLock);
        order.push_back(value);
    };
    std::atomic<bool> first{false};
    pool.Start([&] {
        first = true;
        const std::lock_guard wait(gate);
    });
    ASSERT_TRUE(reached([&] { return first.load(); }));
    // Queued behind the held worker: the higher priority goes first, equal ones in order.
    pool.Start([&] { note(1); }, 0);
    pool.Start([&] { note(2); }, 5);
    pool.Start([&] { note(3); }, 0);
    pool.Start([&] { note(4); }, -1);
    EXPECT_EQ(pool.PendingTaskCount(), 5);
    EXPECT_FALSE(pool.WaitForDone(20ms)) << "the first task is still held";
    held.unlock();
    ASSERT_TRUE(pool.WaitForDone(std::chrono::milliseconds(kStateWaitMs)));
    EXPECT_EQ(order, (std::vector<int>{2, 1, 3, 4}));

    // Cleared tasks never run, and the wait for the pool ends with the task that runs.
    held.lock();
    first = false;
    pool.Start([&] {
        first = true;
        const std::lock_guard wait(gate);
    });
    ASSERT_TRUE(reached([&] { return first.load(); }));
    pool.Start([&] { note(9); });
    pool.Clear();
    EXPECT_EQ(pool.PendingTaskCount(), 1);
    held.unlock();
    ASSERT_TRUE(pool.WaitForDone(std::chrono::milliseconds(kStateWaitMs)));
    EXPECT_EQ(order.size(), 4u);
}

// Where the system lets no thread start, a task is refused or run by the caller, never
// queued for a worker that does not exist: the wait for the pool and its end come at once.
TEST(WorkerPool, APoolWithoutThreadsRefusesOrRunsOnTheCaller)
{
    const int code = RunInChild([] {
        if (!NoMoreThreadsForThisUser())
            return 90;
        {
            WorkerPool pool(3);
            if (pool.ThreadCount() != 0)
                return 1;
            bool ran = false;
            if (pool.Start([&] { ran = true; }) || ran)
                return 2;
            const auto caller = std::this_thread::get_id();
            std::thread::id ranOn;
            if (!pool.Start(
                    [&] { ranOn = std::this_thread::get_id(); }, 0, WhenNoWorker::RunOnCaller)
                || ranOn != caller)
                return 3;
            if (!pool.WaitForDone(0ms) || pool.PendingTaskCount() != 0)
                return 4;
        }
        return WorkerPool::WorkersLeftBehind() == 0 ? 0 : 5;
    });
    if (code == 90)
        GTEST_SKIP() << "no thread limit can be set here";
    EXPECT_EQ(code, 0);
}

// A worker stuck in the read of a FIFO nobody writes: waits for it end with their limit, and
// the pool's end leaves the worker behind until its read returns.
TEST(WorkerPool, AWorkerStuckInAReadIsLeftBehindAtThePoolsEnd)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray fifo = folder.filePath(QStringLiteral("photo.png")).toLocal8Bit();
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    const int code = RunInChild([&] {
        std::atomic<bool> reading{false};
        std::atomic<bool> readEnded{false};
        {
            WorkerPool pool(2);
            if (pool.ThreadCount() != 2)
                return 1;
            pool.Start([&fifo, &reading, &readEnded] {
                reading = true;
                const int file = ::open(fifo.constData(), O_RDONLY); // no writer: waits
                char byte = 0;
                if (file >= 0) {
                    (void)!::read(file, &byte, 1);
                    ::close(file);
                }
                readEnded = true;
            });
            if (!reached([&] { return reading.load(); }))
                return 2;
            if (pool.WaitForDone(50ms))
                return 3;
        } // the pool goes while its worker reads
        if (WorkerPool::WorkersLeftBehind() != 1 || readEnded)
            return 4;
        // A writer comes and goes: the read ends, and so does the worker left behind.
        const int writer = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
        if (writer < 0)
            return 5;
        ::close(writer);
        return reached([] { return WorkerPool::WorkersLeftBehind() == 0; }) && readEnded ? 0 : 6;
    });
    EXPECT_EQ(code, 0);
}

} // namespace
} // namespace albumen::test
