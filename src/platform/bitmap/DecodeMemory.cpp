/*
 * Keeps one process-wide count of the bytes decodes hold, guarded by a mutex, and makes a decode
 * wait until its request fits. `take` adds to the count and hands out a move-only lease; releasing
 * the lease subtracts the same amount and wakes the waiters. While a Holding lives on the
 * releasing thread, the innermost one collects those bytes instead and returns them when it ends.
 * No picture memory is allocated here, so the count is only as right as the sizes callers state.
 */
#include "platform/bitmap/DecodeMemory.h"

#include "platform/bitmap/DecodeWatch.h"
#include "platform/bitmap/ImageFileError.h"
#include "platform/system/Processors.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>

namespace albumen {

namespace {

struct Budget {
    std::mutex mutex;
    std::condition_variable freed;
    std::int64_t capacity = DecodeMemory::capacityFor(UsableMemoryBytes());
    std::int64_t held = 0;
    std::int64_t heldLarge = 0;
    std::int64_t mostHeld = 0;
    int waiting = 0; // decodes waiting for room
};

// What the large decodes may hold together; the rest is kept for the small ones.
std::int64_t largeShare(std::int64_t capacity)
{
    // Subtracting the quarter rounds upwards: 1024 MB gives 768 MB, and a capacity of 1 still
    // gives 1.
    return capacity - capacity / 4;
}

// Head of this thread's chain of nested scopes, linked through `outer_`. Scopes must end in
// reverse order on the thread that made them.
thread_local DecodeMemory::Holding* innermostHolding = nullptr;

void giveBack(std::int64_t bytes, std::int64_t largeBytes);

Budget& budget()
{
    static Budget instance;
    return instance;
}

} // namespace

DecodeMemory::Lease::Lease(Lease&& other) noexcept : bytes_(other.bytes_), large_(other.large_)
{
    // Zero bytes mark a lease that holds nothing, so the moved-from one returns nothing when
    // destroyed.
    other.bytes_ = 0;
}

DecodeMemory::Lease& DecodeMemory::Lease::operator=(Lease&& other) noexcept
{
    if (this != &other) {
        release();
        bytes_ = other.bytes_;
        large_ = other.large_;
        other.bytes_ = 0;
    }
    return *this;
}

DecodeMemory::Lease::~Lease()
{
    release();
}

void DecodeMemory::Lease::release()
{
    if (bytes_ == 0)
        return;
    if (Holding* holding = innermostHolding) {
        holding->bytes_ += bytes_;
        holding->largeBytes_ += large_ ? bytes_ : 0;
    } else {
        giveBack(bytes_, large_ ? bytes_ : 0);
    }
    bytes_ = 0;
}

void DecodeMemory::Lease::giveBackUnused()
{
    giveBack(bytes_, large_ ? bytes_ : 0);
    bytes_ = 0;
}

DecodeMemory::Holding::Holding() : outer_(innermostHolding)
{
    innermostHolding = this;
}

DecodeMemory::Holding::~Holding()
{
    innermostHolding = outer_;
    giveBack(bytes_, largeBytes_);
}

namespace {

void giveBack(std::int64_t bytes, std::int64_t largeBytes)
{
    if (bytes == 0)
        return;
    Budget& b = budget();
    {
        const std::lock_guard lock(b.mutex);
        b.held -= bytes;
        b.heldLarge -= largeBytes;
    }
    // Waiters want different amounts, so all are woken and each tests its own request again.
    b.freed.notify_all();
}

} // namespace

std::int64_t DecodeMemory::capacityFor(std::int64_t usableBytes)
{
    // For example, 4 GB usable gives 1 GB, 512 MB is raised to 256 MB and 16 GB is cut to 2 GB.
    return std::clamp<std::int64_t>(
        usableBytes / 4, std::int64_t(256) << 20, std::int64_t(2) << 30);
}

std::int64_t DecodeMemory::capacity()
{
    Budget& b = budget();
    const std::lock_guard lock(b.mutex);
    return b.capacity;
}

void DecodeMemory::setCapacity(std::int64_t bytes)
{
    Budget& b = budget();
    {
        const std::lock_guard lock(b.mutex);
        b.capacity = std::max<std::int64_t>(bytes, 1);
    }
    b.freed.notify_all();
}

DecodeMemory::Lease DecodeMemory::take(
    std::int64_t bytes, const char* what, std::int64_t width, std::int64_t height)
{
    bytes = std::max<std::int64_t>(bytes, 1);
    Budget& b = budget();
    std::unique_lock lock(b.mutex);
    const auto tooLarge = [&] {
        char text[160];
        std::snprintf(text, sizeof text, "%s: picture of %lld x %lld pixels is too large", what,
            static_cast<long long>(width), static_cast<long long>(height));
        return ImageFileError(text);
    };
    // Capacity may be lowered while this one waits: checked again on every wake.
    const auto never = [&] { return bytes > largeShare(b.capacity); };
    const auto large = [&] { return bytes > b.capacity / 4; };
    // With a capacity of 1024 MB and 600 MB held by large decodes, a request for 300 MB waits (900
    // exceeds 768), while one for 200 MB fits at once.
    const auto fits = [&] {
        return b.held + bytes <= b.capacity
            && (!large() || b.heldLarge + bytes <= largeShare(b.capacity));
    };
    if (never())
        throw tooLarge();
    // A decode that is no longer wanted (a folder left, the program ending) does not wait on
    // for room it will not use.
    ++b.waiting;
    while (
        !b.freed.wait_for(lock, std::chrono::milliseconds(20), [&] { return never() || fits(); })) {
        // The check may throw, so the waiting count is lowered and the mutex freed first; the
        // caller's own function then never runs under the lock.
        --b.waiting;
        lock.unlock();
        DecodeWatch::check();
        lock.lock();
        ++b.waiting;
    }
    --b.waiting;
    if (never())
        throw tooLarge();
    // Settled once at the grant: capacity may change later, and the release must subtract from the
    // same counters that were raised here.
    const bool isLarge = large();
    b.held += bytes;
    b.heldLarge += isLarge ? bytes : 0;
    b.mostHeld = std::max(b.mostHeld, b.held);
    lock.unlock();
    // The pixels a decode was granted are also what its time is measured by.
    DecodeWatch::allowFor(width * height, what, width, height);
    return Lease(bytes, isLarge);
}

std::int64_t DecodeMemory::largestLease()
{
    return largeShare(capacity());
}

std::int64_t DecodeMemory::held()
{
    Budget& b = budget();
    const std::lock_guard lock(b.mutex);
    return b.held;
}

std::int64_t DecodeMemory::mostHeld()
{
    Budget& b = budget();
    const std::lock_guard lock(b.mutex);
    return b.mostHeld;
}

int DecodeMemory::waiting()
{
    Budget& b = budget();
    const std::lock_guard lock(b.mutex);
    return b.waiting;
}

void DecodeMemory::resetMostHeld()
{
    Budget& b = budget();
    const std::lock_guard lock(b.mutex);
    // Restarts from what is held now, since running decodes still count.
    b.mostHeld = b.held;
}

} // namespace albumen
