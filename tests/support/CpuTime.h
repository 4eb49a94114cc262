#pragma once

#include <QtGlobal>

#include <cstdio>
#include <ctime>

namespace albumen::test {

// The CPU time all threads of this process have spent, in milliseconds. Work of a fixed size
// takes about the same CPU time however busy the machine is, where its wall time grows with
// the load: a test that bounds how much work something does bounds this, never the clock
// on the wall (that is a benchmark's business, or a generous guard against a hang).
inline qint64 processCpuMilliseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// How many times the CPU time of the build as shipped our code takes in this build: a build
// with AddressSanitizer checks every access and call (and UndefinedBehaviorSanitizer beside
// it). A bound on the CPU time of work is given for the build as shipped and multiplied by
// this.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr int kCpuSlowness = 4;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr int kCpuSlowness = 4;
#else
inline constexpr int kCpuSlowness = 1;
#endif
#else
inline constexpr int kCpuSlowness = 1;
#endif

// Measures the CPU time of the work between its start and `elapsed()`.
class CpuStopwatch {
public:
    CpuStopwatch() : start_(processCpuMilliseconds()) {}
    void restart() { start_ = processCpuMilliseconds(); }
    qint64 elapsed() const { return processCpuMilliseconds() - start_; }

private:
    qint64 start_;
};

// How long the calling thread was ready to run but waited for a processor, in milliseconds
// (Linux's scheduler statistics; 0 where the system keeps none). On a busy machine a thread
// that never blocks still stands still for that long: a bound on how long a thread stalls
// (a UI thread kept from its events) takes it off the time on the wall.
inline qint64 threadRunQueueWaitMilliseconds()
{
    unsigned long long running = 0, waiting = 0;
    std::FILE* file = std::fopen("/proc/thread-self/schedstat", "r");
    if (!file)
        return 0;
    const int read = std::fscanf(file, "%llu %llu", &running, &waiting);
    std::fclose(file);
    return read == 2 ? qint64(waiting / 1000000) : 0;
}

} // namespace albumen::test
