#include "platform/bitmap/DecodeWatch.h"

#include "platform/bitmap/PictureClaims.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace albumen {

namespace {

// The time a decode may take: a second and a half for a picture of any size, its headers,
// rules and buffers; 120 ns for each pixel it was granted; and 50 ns for each byte of the
// picture's data it read, counted once up to the furthest byte read.
//
// What a decode costs follows two things, not one. Its pixels: converting, shrinking and
// (for JPEG) transforming them costs 3 ns a pixel for a 1-bit scan, 20 for an 8-bit photo
// and 40 for a JPEG, on a machine with a load of 16 on 8 cores. And its data: unpacking LZW,
// deflate or run-length data costs with the amount of it, and a 16-bit or CMYK photo holds 6
// to 9 bytes a pixel. A 40-megapixel 16-bit CMYK LZW TIFF (367 MB) cost 2.6 s, a 16-bit PSD
// of the same size (462 MB) 7.3 s: under the 200 ns a pixel there were before (9.5 s) the
// first had less than four times its cost, the second less than one and a half, and such
// pictures were refused by chance on a busy machine. Granting by the pixels alone would need
// 700 ns a pixel for them, and a crafted picture of a few kilobytes claiming 14000 x 14000
// would then have two minutes; the data it holds is what it cannot fake, so it has 25 s,
// where it had 40. Counted up to the furthest byte read, a file's tail that nothing reads
// grants nothing, and reading the same bytes again grants nothing more. Every valid picture
// measured decodes in a quarter of its time or less: a 24-megapixel camera JPEG in 0.96 of
// 4.5 s, the 40-megapixel 16-bit TIFFs and PNG in 1.4 to 2.6 of 17 to 25 s, the PSD in 7.3
// of 29 s. The data counted is at most 16 bytes a pixel granted (and 16 MB for headers and
// what a reader reads before it knows the size): no picture holds more, and a file with a
// gigabyte of zeros behind a small picture's claim is no reason for minutes.
constexpr std::int64_t DefaultFixedMs = 1500;
constexpr std::int64_t DefaultNanosecondsPerPixel = 120;
constexpr std::int64_t DefaultNanosecondsPerByte = 50;
constexpr std::int64_t MostBytesPerPixel = 16;
constexpr std::int64_t MostBytesBesidePixels = std::int64_t(16) << 20;

std::atomic<std::int64_t> fixedNanoseconds{DefaultFixedMs * 1000000};
std::atomic<std::int64_t> nanosecondsPerPixel{DefaultNanosecondsPerPixel};
std::atomic<std::int64_t> nanosecondsPerByte{DefaultNanosecondsPerByte};
std::atomic<bool> programEnding{false};

struct ThreadDecode {
    int depth = 0;
    std::int64_t startedNs = 0; // the thread's CPU time when the decode started
    std::int64_t fixedNs = 0;
    std::int64_t pixelsNs = 0; // the time for the pixels granted
    std::int64_t pixels = 0;
    // The clock of the thread's CPU time is a system call; between two readings a cheap
    // monotonic clock tells when the next one is due.
    std::int64_t nextReadingAt = 0;
    bool overdue = false;
    std::int64_t furthestRead = 0; // the end of the picture's data read so far
    char what[32] = "picture";
    std::int64_t width = 0;
    std::int64_t height = 0;
};

thread_local ThreadDecode current;
thread_local DecodeWatch::Scope* innermostScope = nullptr;

std::int64_t threadCpuNanoseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

std::int64_t monotonicNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

constexpr std::int64_t ReadingIntervalNs = 2000000;

std::int64_t allowedNs()
{
    const std::int64_t data = std::min(
        current.furthestRead, current.pixels * MostBytesPerPixel + MostBytesBesidePixels);
    return current.fixedNs + current.pixelsNs
        + data * nanosecondsPerByte.load(std::memory_order_relaxed);
}

bool overdue()
{
    if (current.depth == 0)
        return false;
    if (current.overdue)
        return true;
    const std::int64_t now = monotonicNanoseconds();
    if (now < current.nextReadingAt)
        return false;
    current.nextReadingAt = now + ReadingIntervalNs;
    current.overdue = threadCpuNanoseconds() - current.startedNs > allowedNs();
    return current.overdue;
}

} // namespace

bool DecodeWatch::unwanted()
{
    for (const Scope* scope = innermostScope; scope; scope = scope->outer_)
        if (scope->stillWanted_ && !scope->stillWanted_())
            return true;
    return false;
}

DecodeStopped::DecodeStopped(DecodeStopReason reason)
    : ImageFileError(reason == DecodeStopReason::ProgramEnding
            ? "the decode was ended: the program is ending"
            : "the decode was ended: the picture is no longer wanted"),
      reason_(reason)
{
}

bool IsDecodeStopped(const std::exception_ptr& failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const DecodeStopped&) {
        return true;
    } catch (...) {
    }
    return false;
}

DecodeWatch::Scope::Scope(std::function<bool()> stillWanted)
    : outer_(innermostScope),
      stillWanted_(std::move(stillWanted))
{
    innermostScope = this;
}

DecodeWatch::Scope::~Scope()
{
    innermostScope = outer_;
}

DecodeWatch::Decode::Decode() : outermost_(current.depth == 0)
{
    ++current.depth;
    if (!outermost_)
        return;
    current.startedNs = threadCpuNanoseconds();
    current.fixedNs = fixedNanoseconds.load(std::memory_order_relaxed);
    current.pixelsNs = 0;
    current.pixels = 0;
    current.nextReadingAt = monotonicNanoseconds() + ReadingIntervalNs;
    current.overdue = false;
    current.furthestRead = 0;
    std::snprintf(current.what, sizeof current.what, "picture");
    current.width = current.height = 0;
}

DecodeWatch::Decode::~Decode()
{
    --current.depth;
}

bool DecodeWatch::due()
{
    return programEnding.load(std::memory_order_relaxed) || unwanted() || overdue();
}

void DecodeWatch::check()
{
    if (programEnding.load(std::memory_order_relaxed))
        throw DecodeStopped(DecodeStopReason::ProgramEnding);
    if (unwanted())
        throw DecodeStopped(DecodeStopReason::Unwanted);
    if (overdue()) {
        const std::int64_t seconds = (allowedNs() + 999999999) / 1000000000;
        throw PictureRefused(PictureRefusalReason::TookTooLong, current.what, current.width,
            current.height, seconds);
    }
}

void DecodeWatch::allowFor(
    std::int64_t pixels, const char* what, std::int64_t width, std::int64_t height)
{
    if (current.depth == 0)
        return;
    pixels = std::max<std::int64_t>(pixels, 0);
    current.pixels += pixels;
    current.pixelsNs += pixels * nanosecondsPerPixel.load(std::memory_order_relaxed);
    std::snprintf(current.what, sizeof current.what, "%s", what);
    current.width = width;
    current.height = height;
}

void DecodeWatch::readUpTo(std::int64_t end)
{
    if (current.depth > 0)
        current.furthestRead = std::max(current.furthestRead, end);
}

void DecodeWatch::endEveryDecode()
{
    programEnding.store(true);
}

void DecodeWatch::resumeDecodes()
{
    programEnding.store(false);
}

void DecodeWatch::setTimeAllowance(
    std::int64_t fixedMs, std::int64_t perPixel, std::int64_t perByte)
{
    fixedNanoseconds.store(fixedMs * 1000000);
    nanosecondsPerPixel.store(perPixel);
    nanosecondsPerByte.store(perByte);
}

void DecodeWatch::resetTimeAllowance()
{
    setTimeAllowance(DefaultFixedMs, DefaultNanosecondsPerPixel, DefaultNanosecondsPerByte);
}

} // namespace albumen
