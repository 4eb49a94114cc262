#pragma once

// Lets the calling thread (and the threads it starts) run on only the first `count`
// processors it may use now, as `taskset` does to a whole program, until the guard ends.

#include <sched.h>

namespace albumen::test {

class RestrictedAffinity {
public:
    explicit RestrictedAffinity(int count)
    {
        CPU_ZERO(&before_);
        sched_getaffinity(0, sizeof before_, &before_);
        cpu_set_t restricted;
        CPU_ZERO(&restricted);
        int kept = 0;
        for (int cpu = 0; cpu < CPU_SETSIZE && kept < count; ++cpu)
            if (CPU_ISSET(cpu, &before_)) {
                CPU_SET(cpu, &restricted);
                ++kept;
            }
        kept_ = kept;
        applied_ = sched_setaffinity(0, sizeof restricted, &restricted) == 0;
    }
    ~RestrictedAffinity()
    {
        if (applied_)
            sched_setaffinity(0, sizeof before_, &before_);
    }
    RestrictedAffinity(const RestrictedAffinity&) = delete;
    RestrictedAffinity& operator=(const RestrictedAffinity&) = delete;

    // False where the processors could not be restricted (or fewer than asked were there).
    bool applied(int count) const { return applied_ && kept_ == count; }

private:
    cpu_set_t before_;
    int kept_ = 0;
    bool applied_ = false;
};

} // namespace albumen::test
