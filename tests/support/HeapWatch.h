#pragma once

#include <cstddef>

namespace albumen::test {

// While it lives it counts what this thread asks the heap for. Only a test program that links
// albumen_heapwatch may use it: that library replaces the program's operator new and delete,
// or, under AddressSanitizer, hooks into the sanitizer's allocator (which then counts malloc
// as well).
class HeapWatch {
public:
    HeapWatch();
    ~HeapWatch();
    HeapWatch(const HeapWatch&) = delete;
    HeapWatch& operator=(const HeapWatch&) = delete;

    // Every request since the watch began, summed, and the largest single one.
    std::size_t bytes() const;
    std::size_t largest() const;
};

} // namespace albumen::test
