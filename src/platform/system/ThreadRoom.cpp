#include "platform/system/ThreadRoom.h"

#include "platform/system/Processors.h"

#include <QFile>
#include <QThreadPool>

#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

namespace albumen {

namespace {

// What glibc reserves for each arena besides the main one (HEAP_MAX_SIZE on 64-bit systems).
constexpr unsigned long long kArenaReservation = 64ULL << 20;

// Threads started one after another that run until every one of them has started.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0;
    int wanted = 0;
    bool open = false;

    void arrive()
    {
        std::unique_lock lock(mutex);
        ++started;
        changed.notify_all();
        changed.wait(lock, [this] { return open || started >= wanted; });
    }
    void release()
    {
        const std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

void* probeThread(void* argument)
{
    // A worker's first allocation opens its arena (where the cap leaves room for one).
    void* touched = std::malloc(64);
    static_cast<Gate*>(argument)->arrive();
    std::free(touched);
    return nullptr;
}

} // namespace

int FitMallocArenasToAddressLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 0;
    // A quarter of the limit may go to arena reservations; glibc's own ceiling is eight per
    // processor.
    const unsigned long long quarter = static_cast<unsigned long long>(limit.rlim_cur) / 4;
    const int arenas = int(std::clamp<unsigned long long>(
        quarter / kArenaReservation, 1, 8ULL * unsigned(UsableProcessorCount())));
    return ::mallopt(M_ARENA_MAX, arenas) == 1 ? arenas : 0;
}

long long FitThreadStacksToAddressLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 0;
    constexpr std::size_t limitedStack = 2 << 20;
    pthread_attr_t attributes;
    if (::pthread_getattr_default_np(&attributes) != 0)
        return 0;
    std::size_t size = 0;
    ::pthread_attr_getstacksize(&attributes, &size);
    if (size > limitedStack && ::pthread_attr_setstacksize(&attributes, limitedStack) == 0
        && ::pthread_setattr_default_np(&attributes) == 0)
        size = limitedStack;
    ::pthread_attr_destroy(&attributes);
    return static_cast<long long>(size);
}

long long AddressSpaceLeft()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return -1;
    QFile status(QStringLiteral("/proc/self/status"));
    long long mapped = 0;
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmSize:"))
                mapped = line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
    return std::max(0LL, static_cast<long long>(limit.rlim_cur) - mapped);
}

long long DefaultThreadStack()
{
    pthread_attr_t attributes;
    std::size_t size = 8 << 20;
    if (::pthread_getattr_default_np(&attributes) == 0) {
        ::pthread_attr_getstacksize(&attributes, &size);
        ::pthread_attr_destroy(&attributes);
    }
    return static_cast<long long>(size);
}

int ThreadsThatCanRun(int wanted)
{
    Gate gate;
    gate.wanted = wanted;
    std::vector<pthread_t> threads;
    threads.reserve(std::max(0, wanted));
    for (int i = 0; i < wanted; ++i) {
        pthread_t thread{};
        if (::pthread_create(&thread, nullptr, probeThread, &gate) != 0)
            break;
        threads.push_back(thread);
    }
    gate.release();
    for (const pthread_t thread : threads)
        ::pthread_join(thread, nullptr);
    return int(threads.size());
}

int KeepPoolThreads(QThreadPool& pool, int threads, std::chrono::milliseconds wait)
{
    threads = std::max(1, threads);
    pool.setMaxThreadCount(threads);
    pool.setExpiryTimeout(-1);
    // Every task holds its worker until all have started, so the pool must make as many
    // workers as there are tasks. A task given to a worker that could not be made never runs:
    // the gate outlives this call for it.
    const auto gate = std::make_shared<Gate>();
    gate->wanted = threads;
    for (int i = 0; i < threads; ++i)
        pool.start([gate] { gate->arrive(); });
    std::unique_lock lock(gate->mutex);
    gate->changed.wait_for(lock, wait, [&] { return gate->started >= threads; });
    const int made = gate->started;
    lock.unlock();
    gate->release();
    return made;
}

} // namespace albumen
