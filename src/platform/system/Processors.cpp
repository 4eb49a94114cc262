#include "platform/system/Processors.h"

#include <QFile>
#include <QList>

#include <algorithm>
#include <cmath>
#include <vector>

#include <sched.h>
#include <unistd.h>

namespace albumen {
namespace detail {
namespace {

QByteArray readSmallFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(64 * 1024);
}

// Whole processors for `quota` microseconds in every `period`; 0 for no limit.
int processorsFor(double quota, double period)
{
    if (!(quota > 0) || !(period > 0))
        return 0;
    return std::max(1, int(std::ceil(quota / period - 1e-9)));
}

// cgroup v2: "max 100000" or "<quota> <period>".
int limitOfVersion2(const QString& folder)
{
    const QList<QByteArray> fields
        = readSmallFile(folder + QStringLiteral("/cpu.max")).simplified().split(' ');
    if (fields.size() != 2 || fields[0] == "max")
        return 0;
    return processorsFor(fields[0].toDouble(), fields[1].toDouble());
}

// cgroup v1: cpu.cfs_quota_us (-1 for none) and cpu.cfs_period_us.
int limitOfVersion1(const QString& folder)
{
    bool quotaOk = false, periodOk = false;
    const double quota
        = readSmallFile(folder + QStringLiteral("/cpu.cfs_quota_us")).trimmed().toDouble(&quotaOk);
    const double period = readSmallFile(folder + QStringLiteral("/cpu.cfs_period_us"))
                              .trimmed()
                              .toDouble(&periodOk);
    return quotaOk && periodOk ? processorsFor(quota, period) : 0;
}

struct Hierarchy {
    bool version2 = false;
    QByteArray mountPoint; // where the hierarchy is mounted
    QByteArray mountRoot; // the control group seen at the mount point
    QByteArray group; // this process's control group in the hierarchy
};

// Fields of mountinfo escape blanks and backslashes as octal numbers.
QByteArray unescaped(const QByteArray& field)
{
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int value = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out += char(value);
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

// The hierarchies that can hold a limit of `controller` ("cpu", "memory") for this process:
// the unified one, and a version-1 hierarchy with that controller.
std::vector<Hierarchy> hierarchies(const QString& root, const QByteArray& controller)
{
    QByteArray version2Group, version1Group;
    bool haveVersion2 = false, haveVersion1 = false;
    for (const QByteArray& line :
        readSmallFile(root + QStringLiteral("/proc/self/cgroup")).split('\n')) {
        // "<id>:<controllers>:<path>"; the path may hold colons itself
        const qsizetype first = line.indexOf(':');
        const qsizetype second = first < 0 ? -1 : line.indexOf(':', first + 1);
        if (second < 0)
            continue;
        const QByteArray id = line.left(first);
        const QList<QByteArray> controllers = line.mid(first + 1, second - first - 1).split(',');
        const QByteArray path = line.mid(second + 1);
        if (id == "0" && controllers == QList<QByteArray>{QByteArray()}) {
            version2Group = path;
            haveVersion2 = true;
        } else if (controllers.contains(controller)) {
            version1Group = path;
            haveVersion1 = true;
        }
    }
    std::vector<Hierarchy> found;
    for (const QByteArray& line :
        readSmallFile(root + QStringLiteral("/proc/self/mountinfo")).split('\n')) {
        // "<id> <parent> <device> <root> <mount point> <options> [<optional fields>] - <type>
        // <source> <super options>"
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype dash = fields.indexOf("-");
        if (dash < 6 || dash + 1 >= fields.size())
            continue;
        const QByteArray& type = fields[dash + 1];
        Hierarchy h;
        h.mountRoot = unescaped(fields[3]);
        h.mountPoint = unescaped(fields[4]);
        if (type == "cgroup2" && haveVersion2) {
            h.version2 = true;
            h.group = version2Group;
        } else if (type == "cgroup" && haveVersion1 && dash + 3 < fields.size()
            && fields[dash + 3].split(',').contains(controller)) {
            h.group = version1Group;
        } else {
            continue;
        }
        found.push_back(h);
    }
    return found;
}

// The smallest positive limit `limitOf` reads in this process's control group or any group
// above it (a limit on the way up binds the whole subtree below it), over every hierarchy
// that holds the controller; 0 where none is set.
template <class LimitOf>
qint64 smallestLimitOnTheWayUp(const QString& root, const QByteArray& controller, LimitOf limitOf)
{
    qint64 smallest = 0;
    for (const Hierarchy& h : hierarchies(root, controller)) {
        // The group as seen from the mount: a container sees its own group as the root.
        QByteArray group = h.group;
        if (h.mountRoot != "/" && group.startsWith(h.mountRoot))
            group = group.mid(h.mountRoot.size());
        else if (h.mountRoot != "/")
            continue; // the group lies outside what is mounted here
        if (!group.startsWith('/'))
            group.prepend('/');
        while (true) {
            QString folder = root + QString::fromLocal8Bit(h.mountPoint + group);
            while (folder.endsWith(u'/') && folder.size() > 1)
                folder.chop(1);
            const qint64 limit = limitOf(h.version2, folder);
            if (limit > 0)
                smallest = smallest == 0 ? limit : std::min(smallest, limit);
            if (group == "/" || group.isEmpty())
                break;
            group.truncate(std::max<qsizetype>(1, group.lastIndexOf('/')));
        }
    }
    return smallest;
}

// cgroup v2 memory.max: "max" or bytes; v1 memory.limit_in_bytes: bytes, where "no limit"
// is a number near 2^63 that no machine has.
qint64 memoryLimitIn(bool version2, const QString& folder)
{
    const QByteArray text = readSmallFile(folder
        + (version2 ? QStringLiteral("/memory.max") : QStringLiteral("/memory.limit_in_bytes")))
                                .trimmed();
    bool ok = false;
    const qint64 bytes = text.toLongLong(&ok);
    if (!ok || bytes <= 0 || bytes >= (qint64(1) << 60))
        return 0;
    return bytes;
}

} // namespace

int ProcessorsGrantedByQuota(const QString& root)
{
    return int(smallestLimitOnTheWayUp(root, "cpu", [](bool version2, const QString& folder) {
        return qint64(version2 ? limitOfVersion2(folder) : limitOfVersion1(folder));
    }));
}

qint64 MemoryGrantedByLimit(const QString& root)
{
    return smallestLimitOnTheWayUp(root, "memory", memoryLimitIn);
}

} // namespace detail

int UsableProcessorCount()
{
    int allowed = 0;
    // The set may be larger than the default cpu_set_t on machines of many processors.
    for (int processors = CPU_SETSIZE; allowed == 0 && processors <= (1 << 16); processors *= 4) {
        cpu_set_t* set = CPU_ALLOC(processors);
        const std::size_t size = CPU_ALLOC_SIZE(processors);
        CPU_ZERO_S(size, set);
        if (sched_getaffinity(0, size, set) == 0)
            allowed = CPU_COUNT_S(size, set);
        CPU_FREE(set);
    }
    if (allowed <= 0)
        allowed = 1;
    // The quota is read once: it is set when the process is placed and rarely changes.
    static const int granted = detail::ProcessorsGrantedByQuota(QStringLiteral(""));
    return granted > 0 ? std::min(allowed, granted) : allowed;
}

qint64 UsableMemoryBytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    const qint64 physical = pages > 0 && pageSize > 0 ? qint64(pages) * pageSize : qint64(4) << 30;
    // Read once, as the quota: a process is placed in its group when it starts.
    static const qint64 granted = detail::MemoryGrantedByLimit(QStringLiteral(""));
    return granted > 0 ? std::min(physical, granted) : physical;
}

} // namespace albumen
