#pragma once

#include <cstdint>

namespace albumen {

// The memory that decodes of pictures from outside may hold at once, shared by every thread
// that decodes: the photo browser's workers, the placed photo, the image editor, the order
// rendering. A decode states what it will take (its pixels and the decoder's own buffers)
// before it takes any of it; it then waits until that fits beside the decodes already running,
// so several large pictures are decoded one after another rather than together. A decode that
// could never fit is refused as too large.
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

    private:
        friend class DecodeMemory;
        explicit Lease(std::int64_t bytes) : bytes_(bytes) {}
        void release();
        std::int64_t bytes_ = 0;
    };

    // The budget: a quarter of the machine's memory, at least 512 MB and at most 2 GB. A
    // 100-megapixel progressive photo decoded whole takes 700 MB of it.
    static std::int64_t capacity();
    // For tests and fuzzing, whose memory limits are below what a real decode may take; the
    // decodes running keep what they hold.
    static void setCapacity(std::int64_t bytes);

    // Waits until `bytes` fit and takes them. Raises ImageFileError("<what>: picture of
    // <width> x <height> pixels is too large") when they exceed the whole budget.
    static Lease take(
        std::int64_t bytes, const char* what, std::int64_t width, std::int64_t height);

    // The bytes held now and the most held at once since the last reset (for tests).
    static std::int64_t held();
    static std::int64_t mostHeld();
    static void resetMostHeld();
};

} // namespace albumen
