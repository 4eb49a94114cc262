/*
 * Writes and judges the text by which one process tells whether another still runs. LiveMarkText
 * gathers the identity of this process from the host and /proc, and LiveMarkTextHasEnded builds
 * the same values again and compares them with a mark's lines. Where machine, boot and pid space
 * all agree, the process table decides; otherwise the mark's modification time does. One
 * background thread keeps that time fresh for the registered descriptors, which must stay open
 * until StopRefreshingLiveMark has returned.
 */
#include "foundation/files/LiveMark.h"

#include <QFile>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

namespace albumen {

namespace {

QByteArray readSmallFile(const char* path)
{
    QFile file(QString::fromLocal8Bit(path));
    return file.open(QIODevice::ReadOnly) ? file.read(4096) : QByteArray();
}

// Host names and machine ids may be cloned along with a whole system: only both together
// name a machine.
QByteArray machineName()
{
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    // Encoding keeps line breaks and "=" out of the value, so the mark still splits into its
    // lines; the "|" stays as it is.
    return (QByteArray(host) + '|' + readSmallFile("/etc/machine-id").trimmed())
        .toPercentEncoding("|");
}

QByteArray bootName()
{
    return readSmallFile("/proc/sys/kernel/random/boot_id").trimmed().toPercentEncoding();
}

// The process table a pid counts in: a container with pids of its own shares the boot.
QByteArray pidSpaceName()
{
    char space[64] = {};
    const ssize_t length = ::readlink("/proc/self/ns/pid", space, sizeof space - 1);
    // readlink adds no terminating zero and returns -1 on failure, hence the explicit length and
    // the empty name.
    return QByteArray(space, length > 0 ? int(length) : 0).toPercentEncoding(":[]");
}

// When the process started, in clock ticks since the boot (field 22 of its stat line); a
// pid taken again by a later process starts later.
QByteArray processStart(pid_t pid)
{
    const QByteArray stat
        = readSmallFile(QByteArray("/proc/" + QByteArray::number(pid) + "/stat").constData());
    const qsizetype end = stat.lastIndexOf(')'); // the command name may hold spaces
    if (end < 0)
        return {};
    const QList<QByteArray> fields = stat.mid(end + 2).split(' ');
    // The split begins at field 3, the one after the command name, so field 22 is at index 22 - 3
    // = 19.
    return fields.size() > 19 ? fields[19] : QByteArray();
}

class Refresher {
public:
    ~Refresher()
    {
        {
            const std::lock_guard guard(m_mutex);
            // Set under the mutex, or run() could test the flag, miss the notification and sleep a
            // whole interval while the join waits.
            m_stopping = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    bool add(int descriptor)
    {
        const std::lock_guard guard(m_mutex);
        if (!m_thread.joinable()) {
            try {
                m_thread = std::thread([this] { run(); });
            } catch (const std::system_error&) {
                return false;
            }
        }
        m_marks.insert(descriptor);
        return true;
    }

    // The times are touched under the same mutex, so after this returns the thread no longer uses
    // the descriptor. Closing it earlier could refresh an unrelated file that was given the same
    // number.
    void remove(int descriptor)
    {
        const std::lock_guard guard(m_mutex);
        m_marks.erase(descriptor);
    }

private:
    void run()
    {
        std::unique_lock guard(m_mutex);
        // wait_for returns false on a timeout, which runs one round of refreshes, and true once
        // stopping, which ends the loop. The mutex is free only during the wait.
        while (!m_wake.wait_for(
            guard, std::chrono::seconds(LiveMarkRefreshSeconds), [this] { return m_stopping; }))
            for (const int descriptor : m_marks)
                ::futimens(descriptor, nullptr);
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::set<int> m_marks;
    bool m_stopping = false;
    std::thread m_thread;
};

Refresher& refresher()
{
    static Refresher instance;
    return instance;
}

} // namespace

QByteArray LiveMarkText()
{
    return "machine=" + machineName() + "\nboot=" + bootName() + "\npids=" + pidSpaceName()
        + "\npid=" + QByteArray::number(::getpid()) + "\nstart=" + processStart(::getpid()) + "\n";
}

bool LiveMarkTextHasEnded(const QByteArray& text, const struct timespec& modified, int staleSeconds)
{
    QByteArray machine, boot, pids, pid, start;
    for (const QByteArray& line : text.split('\n')) {
        const qsizetype equals = line.indexOf('=');
        const QByteArray key = line.left(equals);
        const QByteArray value = line.mid(equals + 1);
        if (key == "machine")
            machine = value;
        else if (key == "boot")
            boot = value;
        else if (key == "pids")
            pids = value;
        else if (key == "pid")
            pid = value;
        else if (key == "start")
            start = value;
    }
    bool pidOk = false;
    const pid_t process = pid_t(pid.toLong(&pidOk));
    // A pid of 0 or below would make kill address process groups instead of one process.
    if (pidOk && process > 0 && !boot.isEmpty() && machine == machineName() && boot == bootName()
        && pids == pidSpaceName()) {
        // Signal 0 only probes. EPERM means that the process exists under another user, so ESRCH
        // alone counts as gone.
        if (::kill(process, 0) != 0 && errno == ESRCH)
            return true;
        const QByteArray now = processStart(process);
        // A start time missing on either side proves nothing, and the work is taken as still
        // running.
        return !now.isEmpty() && !start.isEmpty() && now != start;
    }
    // With staleSeconds 600, an age of 600 still counts as running and 601 as ended; a time in the
    // future gives a negative age and counts as running.
    return qint64(std::time(nullptr)) - qint64(modified.tv_sec) > staleSeconds;
}

bool LiveMarkHasEnded(const QString& path, int staleSeconds)
{
    const QByteArray name = QFile::encodeName(path);
    // Never waits: a FIFO put at that name would block a plain open for good.
    const int descriptor = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // ELOOP is what O_NOFOLLOW gives for a symbolic link. Other errors, such as a denied
    // permission, leave the work counted as running.
    if (descriptor < 0)
        return errno == ENOENT || errno == ELOOP;
    struct stat info {};
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(descriptor);
        return true;
    }
    char bytes[4096];
    const ssize_t length = ::pread(descriptor, bytes, sizeof bytes, 0);
    ::close(descriptor);
    // A failed read passes an empty text, which names no process, so the age decides.
    return LiveMarkTextHasEnded(
        QByteArray(bytes, length > 0 ? int(length) : 0), info.st_mtim, staleSeconds);
}

bool RefreshLiveMark(int descriptor)
{
    return descriptor >= 0 && refresher().add(descriptor);
}

void StopRefreshingLiveMark(int descriptor)
{
    refresher().remove(descriptor);
}

} // namespace albumen
