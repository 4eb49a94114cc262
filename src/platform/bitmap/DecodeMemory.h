#pragma once

#include <cstdint>

namespace albumen {

// The memory that decodes of pictures from outside may hold at once, shared by every thread
// that decodes: the photo browser's workers, the placed photo, the image editor, the order
// rendering. A decode states what it will take (its pixels and the decoder's own buffers)
// before it takes any of it; it then waits until that fits beside the decodes already running,
// so several large pictures are decoded one after another rather than together. A decode that
// could never fit is refused as too large.
//
// Large and small decodes do not wait for each other alike: a decode of more than a quarter of
// the budget is large, and the large ones together hold at most three quarters of it, so an
// ordinary photo always finds room beside a large picture (or a crafted one the rules let
// through) instead of waiting until it is done.
class DecodeMemory {
public:
    // Holds its bytes of the budget until it is destroyed.
    class Lease {
    public:
        Lease() = default;
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&& other) noexcept;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease();
        // Gives the bytes back now, also inside a Holding: the decode they were granted to
        // failed and keeps nothing of them, and a second reading of the same picture (to
        // tell why it failed) must not wait for room that only this one takes up.
        void giveBackUnused();

    private:
        friend class DecodeMemory;
        Lease(std::int64_t bytes, bool large) : bytes_(bytes), large_(large) {}
        void release();
        std::int64_t bytes_ = 0;
        bool large_ = false;
    };

    // While one lives, the leases that decodes on this thread give back are held on until it
    // ends. A picture decoded to be made small (a thumbnail, a preview) lives on after its
    // decoder returns, as large as it was decoded, until it is made small and dropped: the
    // scope around both keeps the budget counting it all that time.
    class Holding {
    public:
        Holding();
        ~Holding();
        Holding(const Holding&) = delete;
        Holding& operator=(const Holding&) = delete;

    private:
        friend class DecodeMemory;
        Holding* outer_;
        std::int64_t bytes_ = 0;
        std::int64_t largeBytes_ = 0;
    };

    // The budget: a quarter of the memory this process may use (the machine's, or its control
    // group's limit where that is lower), at least 256 MB and at most 2 GB. A 100-megapixel
    // progressive photo decoded whole takes 700 MB of it.
    static std::int64_t capacity();
    // For tests and fuzzing, whose memory limits are below what a real decode may take; the
    // decodes running keep what they hold.
    static void setCapacity(std::int64_t bytes);
    // The budget for a process that may use `usableBytes` of memory.
    static std::int64_t capacityFor(std::int64_t usableBytes);

    // Waits until `bytes` fit and takes them. Raises ImageFileError("<what>: picture of
    // <width> x <height> pixels is too large") when they exceed what the large decodes may
    // hold together (three quarters of the budget).
    static Lease take(
        std::int64_t bytes, const char* what, std::int64_t width, std::int64_t height);

    // The most one decode may hold: what the large decodes may hold together.
    static std::int64_t largestLease();

    // The bytes held now and the most held at once since the last reset (for tests).
    static std::int64_t held();
    static std::int64_t mostHeld();
    static void resetMostHeld();
    // The decodes waiting for room now (for tests: a decode caught mid-way).
    static int waiting();
};

} // namespace albumen
