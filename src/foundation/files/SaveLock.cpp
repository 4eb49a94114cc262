#include "foundation/files/SaveLock.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace albumen {

namespace {

// What a lock file this program made holds: only such a file is ever removed, so a
// person's own file that happens to have the lock's name stays.
constexpr char kSaveLockSignature[] = "albumen save lock\n";
constexpr qsizetype kSaveLockSignatureSize = sizeof kSaveLockSignature - 1;

} // namespace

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
    char bytes[kSaveLockSignatureSize + 1] = {};
    const QByteArray path = QFile::encodeName(m_file);
    struct stat held {
    }, named{};
    if (::pread(m_fd, bytes, sizeof bytes, 0) == kSaveLockSignatureSize
        && std::memcmp(bytes, kSaveLockSignature, kSaveLockSignatureSize) == 0
        && ::fstat(m_fd, &held) == 0 && ::lstat(path.constData(), &named) == 0
        && held.st_ino == named.st_ino && held.st_dev == named.st_dev)
        ::unlink(path.constData());
    ::close(m_fd);
}

SaveLock::State SaveLock::tryOnce()
{
    const QByteArray path = QFile::encodeName(m_file);
    // Never waits on the name: a FIFO or a device there would stop the save in open().
    constexpr int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | flags, 0644);
    if (fd >= 0) {
        // Every user's saves of a shared book may take it, whatever this user's umask. Only
        // the file just made: an existing one keeps its mode, be it a person's own file of
        // this name or one with more names.
        if (::write(fd, kSaveLockSignature, kSaveLockSignatureSize) != kSaveLockSignatureSize
            || ::fchmod(fd, 0644) != 0) {
            ::close(fd);
            ::unlink(path.constData());
            return State::Unlockable;
        }
    } else if (errno == EEXIST) {
        // Read access is all an flock needs, so a lock file of another user serves as well.
        fd = ::open(path.constData(), O_RDONLY | flags);
        if (fd < 0)
            // gone in between: the next try makes it again
            return errno == ENOENT ? State::Busy : State::Unlockable;
    } else {
        return State::Unlockable;
    }
    // A lock file another user made unreadable, a folder or a FIFO of that name: nobody can
    // be proven to hold it, so it is no lock (the save is sound without one, only unordered).
    // Nor is a file with a second name: that is somebody's file linked here, not a lock.
    struct stat held {};
    if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) || held.st_nlink > 1) {
        ::close(fd);
        return State::Unlockable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return error == EWOULDBLOCK || error == EINTR ? State::Busy : State::Unlockable;
    }
    // The previous holder may have removed the file between our open and our lock: the
    // lock is ours only while the name still leads to the file we locked.
    struct stat named {};
    if (::fstat(fd, &held) != 0 || ::lstat(path.constData(), &named) != 0
        || held.st_ino != named.st_ino || held.st_dev != named.st_dev) {
        ::close(fd);
        return State::Busy;
    }
    m_fd = fd;
    return State::Held;
}

} // namespace albumen
