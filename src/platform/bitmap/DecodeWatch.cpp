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
// rules and buffers, and 200 ns a pixel. A photo decodes in 10 to 40 ns a pixel (a
// 200-megapixel one in a few seconds, allowed 40), so the ceiling is far above any real
// picture also on a slow machine, and still a few seconds for a crafted one.
constexpr std::int64_t DefaultFixedMs = 1500;
constexpr std::int64_t DefaultNanosecondsPerPixel = 200;

std::atomic<std::int64_t> fixedNanoseconds{DefaultFixedMs * 1000000};
std::atomic<std::int64_t> nanosecondsPerPixel{DefaultNanosecondsPerPixel};
std::atomic<bool> programEnding{false};

struct ThreadDecode {
    int depth = 0;
    std::int64_t startedNs = 0; // the thread's CPU time when the decode started
    std::int64_t allowedNs = 0;
    // The clock of the thread's CPU time is a system call; between two readings a cheap
    // monotonic clock tells when the next one is due.
    std::int64_t nextReadingAt = 0;
    bool overdue = false;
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
    current.overdue = threadCpuNanoseconds() - current.startedNs > current.allowedNs;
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
    current.allowedNs = fixedNanoseconds.load(std::memory_order_relaxed);
    current.nextReadingAt = monotonicNanoseconds() + ReadingIntervalNs;
    current.overdue = false;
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
        const std::int64_t seconds = (current.allowedNs + 999999999) / 1000000000;
        throw PictureRefused(PictureRefusalReason::TookTooLong, current.what, current.width,
            current.height, seconds);
    }
}

void DecodeWatch::allowFor(
    std::int64_t pixels, const char* what, std::int64_t width, std::int64_t height)
{
    if (current.depth == 0)
        return;
    current.allowedNs
        += std::max<std::int64_t>(pixels, 0) * nanosecondsPerPixel.load(std::memory_order_relaxed);
    std::snprintf(current.what, sizeof current.what, "%s", what);
    current.width = width;
    current.height = height;
}

void DecodeWatch::endEveryDecode()
{
    programEnding.store(true);
}

void DecodeWatch::resumeDecodes()
{
    programEnding.store(false);
}

void DecodeWatch::setTimeAllowance(std::int64_t fixedMs, std::int64_t perPixel)
{
    fixedNanoseconds.store(fixedMs * 1000000);
    nanosecondsPerPixel.store(perPixel);
}

void DecodeWatch::resetTimeAllowance()
{
    setTimeAllowance(DefaultFixedMs, DefaultNanosecondsPerPixel);
}

} // namespace albumen
