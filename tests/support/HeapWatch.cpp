#include "HeapWatch.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define ALBUMEN_HEAPWATCH_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ALBUMEN_HEAPWATCH_HOOKS 1
#endif
#endif

namespace {
thread_local bool watching = false;
thread_local std::size_t bytesAsked = 0;
thread_local std::size_t largestAsked = 0;

void note(std::size_t size)
{
    if (watching) {
        bytesAsked += size;
        largestAsked = std::max(largestAsked, size);
    }
}
} // namespace

namespace albumen::test {

HeapWatch::HeapWatch()
{
    bytesAsked = 0;
    largestAsked = 0;
    watching = true;
}
HeapWatch::~HeapWatch()
{
    watching = false;
}
std::size_t HeapWatch::bytes() const
{
    return bytesAsked;
}
std::size_t HeapWatch::largest() const
{
    return largestAsked;
}

} // namespace albumen::test

#ifdef ALBUMEN_HEAPWATCH_HOOKS

// Under AddressSanitizer its own operator new and delete must stay: they check that what new
// gave is given back by delete, of the same form and size. Its allocator tells us of every
// request instead, of malloc as of new.
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*mallocHook)(const volatile void*, std::size_t), void (*freeHook)(const volatile void*));

namespace {
[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks(
    [](const volatile void*, std::size_t size) { note(size); }, [](const volatile void*) {});
} // namespace

#else

void* operator new(std::size_t size)
{
    note(size);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    return ::operator new(size);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
// The library's nothrow and aligned forms would otherwise take memory from an allocator
// that is not ours, which the plain delete above would then hand to free (std::stable_sort
// takes its buffer through the nothrow form).
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return ::operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return ::operator new(size, tag);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    const auto align = std::size_t(alignment);
    // aligned_alloc wants a size that is a multiple of the alignment.
    if (void* p
        = std::aligned_alloc(align, (std::max<std::size_t>(size, 1) + align - 1) / align * align))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return ::operator new(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try {
        return ::operator new(size, alignment);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return ::operator new(size, alignment, std::nothrow);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(p);
}

#endif
