#pragma once

#include <QtGlobal>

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

// Measures the CPU time of the work between its start and `elapsed()`.
class CpuStopwatch {
public:
    CpuStopwatch() : start_(processCpuMilliseconds()) {}
    void restart() { start_ = processCpuMilliseconds(); }
    qint64 elapsed() const { return processCpuMilliseconds() - start_; }

private:
    qint64 start_;
};

} // namespace albumen::test
