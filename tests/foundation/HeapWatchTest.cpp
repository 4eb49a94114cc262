// The heap watch that the tests of the readers' memory use counts what they ask for in every
// build, the sanitizer's too: were it to count nothing, each of those tests would pass.

#include "HeapWatch.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace albumen::test {
namespace {

TEST(HeapWatch, CountsThisThreadsRequestsWhileItLives)
{
    constexpr std::size_t kLarge = std::size_t(3) << 20;
    std::size_t bytes = 0;
    std::size_t largest = 0;
    {
        const HeapWatch heap;
        std::vector<char> large(kLarge);
        auto small = std::make_unique<int[]>(10);
        // Another thread's requests are not this test's.
        std::thread([] { std::vector<char> other(kLarge * 2); }).join();
        bytes = heap.bytes();
        largest = heap.largest();
        EXPECT_NE(large.data(), nullptr);
        EXPECT_NE(small.get(), nullptr);
    }
    EXPECT_EQ(largest, kLarge);
    EXPECT_GE(bytes, kLarge + 10 * sizeof(int));
    EXPECT_LT(bytes, kLarge * 2);

    // A new watch starts from nothing, whatever came before it.
    std::vector<char> before(kLarge * 4);
    const HeapWatch heap;
    EXPECT_EQ(heap.bytes(), 0u);
    EXPECT_EQ(heap.largest(), 0u);
}

} // namespace
} // namespace albumen::test
