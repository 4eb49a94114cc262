// The lock that keeps two saves of one book in order: held where it can be, never "busy"
// where nobody can be proven to hold it, never waiting in open(), and never taking a
// person's own file.

#include "foundation/files/SaveLock.h"

#include "FileTestHelpers.h"

#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>

using namespace albumen;
using albumen::test::readFile;
using albumen::test::writeFile;

namespace {

// The user a lock file of "another user" belongs to (nobody).
constexpr uid_t kLockOtherUser = 65534;

// The state a save run as `uid` (-1: this user) gets at once for `lockFile`, from a process
// of its own that an alarm ends should open() wait: 'H'eld, 'B'usy, 'U'nlockable, or 'T'
// for a process that never came back.
char lockStateOf(const QString& lockFile, int uid = -1)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(20);
        if (uid >= 0 && (::setgid(gid_t(uid)) != 0 || ::setuid(uid_t(uid)) != 0))
            ::_exit(90);
        const SaveLock lock(lockFile, std::chrono::milliseconds(0));
        ::_exit(lock.state() == SaveLock::State::Held   ? 'H'
                : lock.state() == SaveLock::State::Busy ? 'B'
                                                        : 'U');
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? char(WEXITSTATUS(status)) : 'T';
}

} // namespace

TEST(SaveLock, NamesNobodyCanBeProvenToHoldAreNeverBusy)
{
    QTemporaryDir dir;
    ::chmod(QFile::encodeName(dir.path()).constData(), 0777);
    const QString lock = dir.filePath(QStringLiteral(".Trip.bri.lock"));
    const QByteArray path = QFile::encodeName(lock);
    struct Case {
        const char* what;
        std::function<void()> make;
        char expected;
    };
    const Case cases[] = {
        {"no file yet", [] {}, 'H'},
        {"a lock file left by a killed save", [&] { writeFile(lock, "albumen save lock\n"); }, 'H'},
        {"a FIFO", [&] { ::mkfifo(path.constData(), 0666); }, 'U'},
        {"a folder", [&] { QDir().mkdir(lock); }, 'U'},
        {"a link to a file elsewhere",
            [&] {
                writeFile(dir.filePath(QStringLiteral("elsewhere")), "someone's");
                ::symlink("elsewhere", path.constData());
            },
            'U'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(path.constData());
        ::rmdir(path.constData());
        c.make();
        EXPECT_EQ(lockStateOf(lock), c.expected);
    }
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("elsewhere"))), "someone's");

    // Another user's lock file that this user may not open (0600: its save was killed
    // before it opened the file to all): no proof that anyone holds it.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "another user's file needs root to make";
    }
    ::unlink(path.constData());
    writeFile(lock, "albumen save lock\n");
    ASSERT_EQ(::chown(path.constData(), kLockOtherUser, kLockOtherUser), 0);
    ASSERT_EQ(::chmod(path.constData(), 0600), 0);
    EXPECT_EQ(lockStateOf(lock, 1000), 'U');
    // one that is held by a save of the other user is busy for this one
    ::chmod(path.constData(), 0644);
    const int held = ::open(path.constData(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    EXPECT_EQ(lockStateOf(lock, 1000), 'B');
    ::close(held);
}

TEST(SaveLock, OnlyALockFileOfItsOwnIsRemoved)
{
    QTemporaryDir dir;
    const QString lock = dir.filePath(QStringLiteral(".Trip.bri.lock"));
    {
        const SaveLock held(lock, std::chrono::milliseconds(0));
        ASSERT_EQ(held.state(), SaveLock::State::Held);
        // a second save waits for it, and is told when its wait ends
        int asked = 0;
        const SaveLock second(lock, std::chrono::milliseconds(200), [&] { return ++asked < 3; });
        EXPECT_EQ(second.state(), SaveLock::State::Busy);
        EXPECT_EQ(asked, 3);
    }
    EXPECT_FALSE(QFileInfo::exists(lock)) << "a finished save leaves no lock file";
    // a person's own file of that name is locked on and kept
    writeFile(lock, "my notes");
    {
        const SaveLock held(lock, std::chrono::milliseconds(0));
        EXPECT_EQ(held.state(), SaveLock::State::Held);
    }
    EXPECT_EQ(readFile(lock), "my notes");
}

// A save changes the mode of no file it did not make: a person's own private file of the
// lock's name stays private, and a second name of somebody's file (a hard link another
// user put in a shared folder, say to the person's key) is no lock at all.
TEST(SaveLock, NeverWidensAFileItDidNotMake)
{
    QTemporaryDir dir;
    ::chmod(QFile::encodeName(dir.path()).constData(), 0777);
    const QString lock = dir.filePath(QStringLiteral(".Trip.bri.lock"));
    const QByteArray path = QFile::encodeName(lock);
    const auto modeOf = [](const QByteArray& name) {
        struct stat info {};
        return ::lstat(name.constData(), &info) == 0 ? info.st_mode & 07777 : 0u;
    };

    writeFile(lock, "my notes");
    ASSERT_EQ(::chmod(path.constData(), 0600), 0);
    EXPECT_EQ(lockStateOf(lock), 'H');
    EXPECT_EQ(modeOf(path), 0600u) << "a person's own file of that name stays private";
    ::unlink(path.constData());

    // the lock a save makes itself is open to every user's saves, whatever the umask
    const mode_t umask = ::umask(077);
    {
        const SaveLock held(lock, std::chrono::milliseconds(0));
        ASSERT_EQ(held.state(), SaveLock::State::Held);
        EXPECT_EQ(modeOf(path) & 0444, 0444u);
    }
    ::umask(umask);

    if (::geteuid() != 0)
        GTEST_SKIP() << "a link to another user's file needs root to make";
    // The victim's private key, linked into the shared folder by root (where the kernel
    // allows links to others' files, any user can do the same).
    const QString key = dir.filePath(QStringLiteral("id_ed25519"));
    const QByteArray keyPath = QFile::encodeName(key);
    writeFile(key, "PRIVATE KEY");
    ASSERT_EQ(::chown(keyPath.constData(), 1000, 1000), 0);
    ASSERT_EQ(::chmod(keyPath.constData(), 0600), 0);
    ASSERT_EQ(::link(keyPath.constData(), path.constData()), 0);
    EXPECT_EQ(lockStateOf(lock, 1000), 'U') << "a file with a second name is no lock";
    EXPECT_EQ(modeOf(keyPath), 0600u) << "the victim's save opened the key to all";
    EXPECT_EQ(readFile(key), "PRIVATE KEY");
}
