#pragma once

// Runs a body in a forked child process and answers its exit code, for what a test cannot
// undo in its own process (a limit on threads, a worker left stuck) or what would hang it on
// a fault. Codes from 90 up are the body's "could not set up" answers. A body that hangs is
// ended by its alarm after `alarmSeconds` and fails the test.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace albumen::test {

inline int RunInChild(const std::function<int()>& body, unsigned alarmSeconds = 30)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(alarmSeconds);
        ::_exit(body());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child)
        return -1;
    EXPECT_TRUE(WIFEXITED(status))
        << "the child hung or crashed (signal " << WTERMSIG(status) << ")";
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace albumen::test
