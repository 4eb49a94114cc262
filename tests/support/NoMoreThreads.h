#pragma once

// For a forked child that must find the system refusing it any further thread: no process
// more for this user. Root is never held to that limit, so a child of root plays nobody
// first. False where the limit could not be set (the test then cannot show anything).

#include <sys/resource.h>
#include <unistd.h>

namespace albumen::test {

inline bool NoMoreThreadsForThisUser()
{
    const rlimit none{0, 0};
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
        return false;
    return ::setrlimit(RLIMIT_NPROC, &none) == 0;
}

} // namespace albumen::test
