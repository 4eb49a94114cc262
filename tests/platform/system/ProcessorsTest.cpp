/*
 * Tests the processor count and memory size a process may use, worked out from control-group files
 * and CPU affinity. The table-driven tests build a small fake root folder for each case, with the
 * group and mount descriptions under proc/self and the limit files below the mount point, and hand
 * its path to the detail functions, for which 0 means no limit. An empty root path makes the same
 * functions answer for the running machine, and those answers bound what the public functions may
 * return.
 */
#include "platform/system/Processors.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <tuple>

#include "RestrictedAffinity.h"

namespace albumen::test {
namespace {

// A folder standing for "/" with the files the quota is read from: path -> contents.
struct FakeRoot {
    QTemporaryDir dir;
    // The path is appended to the folder as it stands, so it must start with a slash. A failed
    // ASSERT returns from this helper only: the case goes on and is then judged with the file
    // absent.
    void write(const QString& path, const QByteArray& contents)
    {
        const QString file = dir.path() + path;
        // QFile creates no parent folders, and the group folders differ from case to case.
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(contents);
    }
};

// The hierarchy's root "/" is mounted at /sys/fs/cgroup, so the group /ci/job has its files in
// /sys/fs/cgroup/ci/job.
const QByteArray kUnifiedMount
    = "30 25 0:26 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:4 - cgroup2 cgroup2 "
      "rw,nsdelegate,memory_recursiveprot\n";
// In version 1 each of these controllers has a mount of its own, so the same group /x lies in two
// folders and only the right controller's folder may be read.
const QByteArray kVersion1Mounts
    = "31 25 0:27 / /sys/fs/cgroup/cpu,cpuacct rw,relatime shared:5 - cgroup cgroup "
      "rw,cpu,cpuacct\n"
      "32 25 0:28 / /sys/fs/cgroup/memory rw,relatime shared:6 - cgroup cgroup rw,memory\n";

struct QuotaCase {
    const char* name;
    QByteArray cgroup; // proc/self/cgroup
    QByteArray mountinfo;
    std::vector<std::pair<QString, QByteArray>> files;
    // Whole processors expected; 0 stands for no limit, not for none allowed.
    int granted;
};

TEST(Processors, TheQuotaOfTheControlGroupAndItsParentsLimitsTheProcessors)
{
    // Quota divided by period, rounded up: 150000 / 100000 is 1.5 and gives 2, while 20000 /
    // 100000 is 0.2 and gives 1. Along the path the smallest value wins: 1 in /a/b and 4 in /a
    // give 1, and "max" in a child leaves the parent's 3 in force. In the container case the
    // mount's root is the group itself, so its files lie directly at the mount point.
    const std::vector<QuotaCase> cases{
        {"no quota files at all", "0::/user.slice\n", kUnifiedMount, {}, 0},
        {"unified, no limit", "0::/user.slice\n", kUnifiedMount,
            {{"/sys/fs/cgroup/user.slice/cpu.max", "max 100000\n"}}, 0},
        {"unified, one and a half processors", "0::/ci/job 7\n", kUnifiedMount,
            {{"/sys/fs/cgroup/ci/job 7/cpu.max", "150000 100000\n"}}, 2},
        {"unified, a parent's quota binds its children", "0::/ci/job\n", kUnifiedMount,
            {{"/sys/fs/cgroup/ci/job/cpu.max", "max 100000\n"},
                {"/sys/fs/cgroup/ci/cpu.max", "300000 100000\n"}},
            3},
        {"unified, the smallest on the way up", "0::/a/b\n", kUnifiedMount,
            {{"/sys/fs/cgroup/a/b/cpu.max", "100000 100000\n"},
                {"/sys/fs/cgroup/a/cpu.max", "400000 100000\n"}},
            1},
        {"unified, less than one processor is still one", "0::/small\n", kUnifiedMount,
            {{"/sys/fs/cgroup/small/cpu.max", "20000 100000\n"}}, 1},
        {"a container sees its own group at the mount", "0::/docker/abc\n",
            "30 25 0:26 /docker/abc /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n",
            {{"/sys/fs/cgroup/cpu.max", "200000 100000\n"}}, 2},
        {"version 1, no limit", "4:memory:/x\n3:cpu,cpuacct:/x\n", kVersion1Mounts,
            {{"/sys/fs/cgroup/cpu,cpuacct/x/cpu.cfs_quota_us", "-1\n"},
                {"/sys/fs/cgroup/cpu,cpuacct/x/cpu.cfs_period_us", "100000\n"}},
            0},
        {"version 1, two and a half processors", "4:memory:/x\n3:cpu,cpuacct:/x\n", kVersion1Mounts,
            {{"/sys/fs/cgroup/cpu,cpuacct/x/cpu.cfs_quota_us", "250000\n"},
                {"/sys/fs/cgroup/cpu,cpuacct/x/cpu.cfs_period_us", "100000\n"}},
            3},
        {"version 1, the memory controller's files do not count", "4:memory:/x\n3:cpu,cpuacct:/\n",
            kVersion1Mounts,
            {{"/sys/fs/cgroup/memory/x/cpu.cfs_quota_us", "100000\n"},
                {"/sys/fs/cgroup/memory/x/cpu.cfs_period_us", "100000\n"}},
            0},
        {"unreadable numbers are no limit", "0::/odd\n", kUnifiedMount,
            {{"/sys/fs/cgroup/odd/cpu.max", "lots\n"}}, 0},
    };
    for (const QuotaCase& c : cases) {
        // A new root for each case keeps one case's limit files from being found by the next.
        FakeRoot root;
        root.write(QStringLiteral("/proc/self/cgroup"), c.cgroup);
        root.write(QStringLiteral("/proc/self/mountinfo"), c.mountinfo);
        for (const auto& [path, contents] : c.files)
            root.write(path, contents);
        EXPECT_EQ(detail::ProcessorsGrantedByQuota(root.dir.path()), c.granted) << c.name;
    }
}

// The memory limit is found as the CPU quota is: in this process's group or one above it,
// in the unified hierarchy or the version-1 memory controller's.
TEST(Processors, TheMemoryLimitOfTheControlGroupAndItsParentsLimitsTheMemory)
{
    // The cast comes before the shift because 2 and 3 times this value do not fit in a 32-bit int.
    const qint64 gigabyte = qint64(1) << 30;
    // Each row holds the name, cgroup file, mountinfo file, limit files and expected bytes, with 0
    // again for no limit. The version 1 row without a limit holds 2^63 - 4096, which must come out
    // as 0 and not as a huge limit.
    const std::vector<std::tuple<const char*, QByteArray, QByteArray,
        std::vector<std::pair<QString, QByteArray>>, qint64>>
        cases{
            {"no limit files at all", "0::/user.slice\n", kUnifiedMount, {}, 0},
            {"unified, no limit", "0::/user.slice\n", kUnifiedMount,
                {{"/sys/fs/cgroup/user.slice/memory.max", "max\n"}}, 0},
            {"unified, two gigabytes", "0::/ci/job 7\n", kUnifiedMount,
                {{"/sys/fs/cgroup/ci/job 7/memory.max", "2147483648\n"}}, 2 * gigabyte},
            {"unified, the smallest on the way up", "0::/a/b\n", kUnifiedMount,
                {{"/sys/fs/cgroup/a/b/memory.max", "max\n"},
                    {"/sys/fs/cgroup/a/memory.max", "1073741824\n"}},
                gigabyte},
            {"a container sees its own group at the mount", "0::/docker/abc\n",
                "30 25 0:26 /docker/abc /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n",
                {{"/sys/fs/cgroup/memory.max", "536870912\n"}}, gigabyte / 2},
            {"version 1, no limit is a number no machine has", "4:memory:/x\n3:cpu,cpuacct:/x\n",
                kVersion1Mounts,
                {{"/sys/fs/cgroup/memory/x/memory.limit_in_bytes", "9223372036854771712\n"}}, 0},
            {"version 1, three gigabytes", "4:memory:/x\n3:cpu,cpuacct:/x\n", kVersion1Mounts,
                {{"/sys/fs/cgroup/memory/x/memory.limit_in_bytes", "3221225472\n"}}, 3 * gigabyte},
            {"version 1, the cpu controller's files do not count", "4:memory:/\n3:cpu,cpuacct:/x\n",
                kVersion1Mounts,
                {{"/sys/fs/cgroup/cpu,cpuacct/x/memory.limit_in_bytes", "1073741824\n"}}, 0},
            {"unreadable numbers are no limit", "0::/odd\n", kUnifiedMount,
                {{"/sys/fs/cgroup/odd/memory.max", "lots\n"}}, 0},
        };
    for (const auto& [name, cgroup, mountinfo, files, granted] : cases) {
        FakeRoot root;
        root.write(QStringLiteral("/proc/self/cgroup"), cgroup);
        root.write(QStringLiteral("/proc/self/mountinfo"), mountinfo);
        for (const auto& [path, contents] : files)
            root.write(path, contents);
        EXPECT_EQ(detail::MemoryGrantedByLimit(root.dir.path()), granted) << name;
    }
    // The machine's own: never more than its physical memory, never nothing.
    EXPECT_GT(UsableMemoryBytes(), 0);
    const qint64 own = detail::MemoryGrantedByLimit(QString());
    // 0 means that no limit was found, and comparing against it would fail on an unlimited
    // machine.
    if (own > 0) {
        EXPECT_LE(UsableMemoryBytes(), own);
    }
}

TEST(Processors, OnlyTheProcessorsTheProcessMayRunOnCount)
{
    // The skip below leaves the whole test, so the counts rise: a machine with two processors
    // still checks 1 and 2 before it stops at 3.
    for (const int count : {1, 2, 3}) {
        RestrictedAffinity affinity(count);
        if (!affinity.applied(count))
            GTEST_SKIP() << "this machine does not let the test run on " << count << " processors";
        // A quota of the machine's own may grant fewer still.
        const int granted = detail::ProcessorsGrantedByQuota(QString());
        // With 3 processors allowed and a quota of 2 the answer is 2. A quota of 0 has to be kept
        // out of the minimum, or no limit would turn into no processors.
        EXPECT_EQ(UsableProcessorCount(), granted > 0 ? std::min(count, granted) : count);
    }
}

} // namespace
} // namespace albumen::test
