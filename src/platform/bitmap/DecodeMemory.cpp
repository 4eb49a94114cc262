#include "platform/bitmap/DecodeMemory.h"

#include "platform/bitmap/ImageFileError.h"

#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>

namespace albumen {

namespace {

std::int64_t defaultCapacity()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    const std::int64_t physical
        = pages > 0 && pageSize > 0 ? std::int64_t(pages) * pageSize : std::int64_t(4) << 30;
    return std::clamp<std::int64_t>(physical / 4, std::int64_t(512) << 20, std::int64_t(2) << 30);
}

struct Budget {
    std::mutex mutex;
    std::condition_variable freed;
    std::int64_t capacity = defaultCapacity();
    std::int64_t held = 0;
    std::int64_t mostHeld = 0;
};

Budget& budget()
{
    static Budget instance;
    return instance;
}

} // namespace

DecodeMemory::Lease::Lease(Lease&& other) noexcept : bytes_(other.bytes_)
{
    other.bytes_ = 0;
}

DecodeMemory::Lease& DecodeMemory::Lease::operator=(Lease&& other) noexcept
{
    if (this != &other) {
        release();
        bytes_ = other.bytes_;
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
    Budget& b = budget();
    {
        const std::lock_guard lock(b.mutex);
        b.held -= bytes_;
    }
    bytes_ = 0;
    b.freed.notify_all();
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
    if (bytes > b.capacity)
        throw tooLarge();
    b.freed.wait(lock, [&] { return b.held + bytes <= b.capacity || bytes > b.capacity; });
    if (bytes > b.capacity) // lowered while this one waited
        throw tooLarge();
    b.held += bytes;
    b.mostHeld = std::max(b.mostHeld, b.held);
    return Lease(bytes);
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

void DecodeMemory::resetMostHeld()
{
    Budget& b = budget();
    const std::lock_guard lock(b.mutex);
    b.mostHeld = b.held;
}

} // namespace albumen
