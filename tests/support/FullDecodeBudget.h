#pragma once

#include "platform/bitmap/DecodeMemory.h"

#include "StateWait.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace albumen::test {

// The decode budget made small and held nearly full: a decode that takes more than
// FullDecodeBudget::RoomLeft (a picture of 1800 x 1800 decoded whole takes 13 MB or more)
// waits for room, which is a state a test can see (DecodeMemory::waiting) and hold as long
// as it likes. The room comes back when this goes, or once it has been held kStateWaitMs:
// only a decode that does not end when it should still waits then, and the test, asking
// gaveWay, fails rather than hangs.
class FullDecodeBudget {
public:
    static constexpr std::int64_t Capacity = std::int64_t(48) << 20;
    // All the large decodes may hold together (three quarters).
    static constexpr std::int64_t Held = std::int64_t(36) << 20;
    static constexpr std::int64_t RoomLeft = Capacity - Held;

    FullDecodeBudget() : before_(DecodeMemory::capacity())
    {
        DecodeMemory::setCapacity(Capacity);
        keeper_ = std::thread([this, lease = DecodeMemory::take(Held, "test", 1, 1)] {
            std::unique_lock lock(mutex_);
            gaveWay_ = !letGo_.wait_for(
                lock, std::chrono::milliseconds(kStateWaitMs), [this] { return done_; });
        });
    }
    ~FullDecodeBudget()
    {
        {
            const std::lock_guard lock(mutex_);
            done_ = true;
        }
        letGo_.notify_all();
        keeper_.join();
        DecodeMemory::setCapacity(before_);
    }
    FullDecodeBudget(const FullDecodeBudget&) = delete;
    FullDecodeBudget& operator=(const FullDecodeBudget&) = delete;

    // Whether the room came back by itself, the budget held for kStateWaitMs: whatever ended
    // after that did not end while it waited.
    bool gaveWay() const { return gaveWay_; }

    // Waits until `count` decodes wait for room; false when they have not after kStateWaitMs.
    static bool waitForWaitingDecodes(int count)
    {
        const auto deadline
            = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStateWaitMs);
        while (DecodeMemory::waiting() < count)
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return true;
    }

private:
    std::int64_t before_;
    std::mutex mutex_;
    std::condition_variable letGo_;
    bool done_ = false;
    std::atomic<bool> gaveWay_{false};
    std::thread keeper_;
};

} // namespace albumen::test
