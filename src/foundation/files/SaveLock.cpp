#include "foundation/files/SaveLock.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace albumen {

SaveLock::SaveLock(
    QString lockFile, std::chrono::milliseconds wait, const std::function<bool()>& keepWaiting)
    : m_file(std::move(lockFile))
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        m_state = tryOnce();
        if (m_state != State::Busy || std::chrono::steady_clock::now() >= deadline
            || (keepWaiting && !keepWaiting()))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

SaveLock::~SaveLock()
{
    if (m_fd < 0)
        return;
    // Removed while still held: a save waiting on this file finds it gone once it gets
    // the lock, and tries again on the file the next one makes.
    ::unlink(QFile::encodeName(m_file).constData());
    ::close(m_fd);
}

SaveLock::State SaveLock::tryOnce()
{
    const QByteArray path = QFile::encodeName(m_file);
    // Read access is all an flock needs, so a lock file of another user serves as well.
    const int fd = ::open(path.constData(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        struct stat st {};
        // another user's file not yet readable to others (just made under a strict umask)
        if (errno == EACCES && ::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode))
            return State::Busy;
        return State::Unlockable;
    }
    struct stat held {};
    if (::fstat(fd, &held) == 0 && held.st_uid == ::geteuid() && (held.st_mode & 0444) != 0444)
        ::fchmod(fd, (held.st_mode & 07777) | 0444);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return error == EWOULDBLOCK || error == EINTR ? State::Busy : State::Unlockable;
    }
    // The previous holder may have removed the file between our open and our lock: the
    // lock is ours only while the name still leads to the file we locked.
    struct stat named {};
    if (::fstat(fd, &held) != 0 || ::stat(path.constData(), &named) != 0
        || held.st_ino != named.st_ino || held.st_dev != named.st_dev) {
        ::close(fd);
        return State::Busy;
    }
    m_fd = fd;
    return State::Held;
}

} // namespace albumen
