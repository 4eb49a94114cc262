#include "foundation/files/RunFolderLock.h"

#include "foundation/files/FileUtils.h"
#include "foundation/files/LiveMark.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>

namespace albumen {

namespace {

// The lock is a file beside the folder ("<folder>.run"): inside, it would travel with the
// folder's files (an order build packs its whole folder). It takes its name only once it
// is locked, so that a start sweeping the root never finds a lock nobody has taken yet.
const QString kRunLockSuffix = QStringLiteral(".run");
const QString kRunLockTakingSuffix = QStringLiteral(".run-taking");

// A run on another computer, or one reached through another mount of the same home, is
// known only by the refreshes of its mark: it is judged ended only after a day without
// one (a computer asleep over night keeps its work).
constexpr int kRunMarkStaleSeconds = 24 * 3600;

struct RunHolds {
    std::mutex mutex;
    QHash<QString, int> descriptors; // folder -> the locked file, open for the run
};

RunHolds& runHolds()
{
    static RunHolds holds;
    return holds;
}

QString runFolderKey(const QString& folder)
{
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

// Folders our earlier versions made per run, without a lock: an order build ("Brisolo"),
// a save's staging ("albumen"), the open dialog's preview and a process's own folder.
bool isEarlierRunFolder(const QString& name)
{
    static const QRegularExpression kinds(
        QStringLiteral("^(?:Brisolo[0-9]+|albumen[0-9]+|Zentrill-[A-Za-z0-9]{6}|process-[0-9]+)$"));
    return kinds.match(name).hasMatch();
}

// Only this user may write into the folder: nobody else can have made or swapped a name
// in it.
bool isPrivateFolderOfOurs(const QString& folder)
{
    struct stat info {};
    return !folder.isEmpty() && ::lstat(QFile::encodeName(folder).constData(), &info) == 0
        && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 022) == 0;
}

bool isFolderOfOurs(const QString& folder)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(folder).constData(), &info) == 0 && S_ISDIR(info.st_mode)
        && info.st_uid == ::geteuid();
}

// The run lock at `name`, open, when it is a plain file of ours; -1 otherwise. Never waits:
// a FIFO put at that name would block a plain open for good.
int openOwnRunLock(const QByteArray& name)
{
    const int descriptor = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (descriptor < 0)
        return -1;
    struct stat info {};
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

// Whether the run whose lock file is open has ended by its mark. A lock file of an earlier
// version holds none, nor does one whose run could not write it: such a run is known
// ended only when its lock file has gone unchanged for long.
bool runHasEnded(int descriptor)
{
    struct stat info {};
    if (::fstat(descriptor, &info) != 0)
        return false;
    char bytes[4096];
    const ssize_t length = ::pread(descriptor, bytes, sizeof bytes, 0);
    if (length < 0)
        return false;
    return LiveMarkTextHasEnded(QByteArray(bytes, int(length)), info.st_mtim, kRunMarkStaleSeconds);
}

quint32 runFolderFirstNumber()
{
    return quint32(std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
                       .count());
}

} // namespace

QString CreateRunFolder(const QString& parent, const QString& prefix, RunFolderHold hold)
{
    if (parent.isEmpty())
        return {};
    const QString stem = parent + QLatin1Char('/') + prefix;
    // A prefix may name folders of its own below the parent.
    if (!QDir().mkpath(QFileInfo(stem).absolutePath()))
        return {};
    quint32 n = runFolderFirstNumber();
    for (int attempt = 0; attempt < 100000; ++attempt, ++n) {
        const QString name = stem + QString::number(n);
        if (::mkdir(QFile::encodeName(name).constData(), 0700) == 0) {
            // held for the run, so that a start after a crash knows it for litter
            if (HoldRunFolder(name) || hold == RunFolderHold::WhereTheSystemAllows)
                return name;
            DeleteFolderTree(name);
            return {};
        }
        if (errno != EEXIST)
            return {};
    }
    return {};
}

bool HoldRunFolder(const QString& folder)
{
    const QString key = runFolderKey(folder);
    const QByteArray taking = QFile::encodeName(key + kRunLockTakingSuffix);
    const QByteArray name = QFile::encodeName(key + kRunLockSuffix);
    const int descriptor
        = ::open(taking.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0)
        return false;
    // The lock tells runs on this mount apart; the mark, which says where the run is and
    // stays fresh while it runs, tells those that the lock does not reach.
    const QByteArray mark = LiveMarkText();
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0 || ::ftruncate(descriptor, 0) != 0
        || ::write(descriptor, mark.constData(), size_t(mark.size())) != mark.size()
        || ::rename(taking.constData(), name.constData()) != 0) {
        ::close(descriptor);
        ::unlink(taking.constData());
        return false;
    }
    RunHolds& holds = runHolds();
    const std::lock_guard guard(holds.mutex);
    const int previous = holds.descriptors.value(runFolderKey(folder), -1);
    if (previous >= 0) {
        StopRefreshingLiveMark(previous);
        ::close(previous);
    }
    holds.descriptors.insert(runFolderKey(folder), descriptor);
    RefreshLiveMark(descriptor);
    return true;
}

void ReleaseRunFolder(const QString& folder)
{
    if (folder.isEmpty())
        return;
    RunHolds& holds = runHolds();
    const std::lock_guard guard(holds.mutex);
    if (holds.descriptors.isEmpty())
        return;
    const QString key = runFolderKey(folder);
    const auto found = holds.descriptors.constFind(key);
    if (found == holds.descriptors.cend())
        return;
    ::unlink(QFile::encodeName(key + kRunLockSuffix).constData());
    StopRefreshingLiveMark(*found);
    ::close(*found);
    holds.descriptors.erase(found);
}

int RemoveStaleRunFolders(const QString& root)
{
    if (!isPrivateFolderOfOurs(root))
        return 0;
    int removed = 0;
    const QDateTime dayAgo = QDateTime::currentDateTimeUtc().addDays(-1);
    const QFileInfoList entries
        = QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo& entry : entries) {
        const QString folder = entry.absoluteFilePath();
        if (entry.isSymLink() || !isFolderOfOurs(folder))
            continue;
        const QByteArray lock = QFile::encodeName(folder + kRunLockSuffix);
        const int descriptor = openOwnRunLock(lock);
        if (descriptor >= 0) {
            // Taken: a run still going owns it. Free: the run has ended, or runs where the
            // lock does not reach, which its mark tells. The lock stays ours while the
            // folder goes, so that no other start on this mount takes it.
            if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0 && runHasEnded(descriptor)
                && DeleteFolderTree(folder)) {
                ::unlink(lock.constData());
                ++removed;
            }
            ::close(descriptor);
            continue;
        }
        // A lock at that name that is not a plain file of ours says nothing about the folder.
        struct stat info {};
        if (::lstat(lock.constData(), &info) == 0)
            continue;
        if (isEarlierRunFolder(entry.fileName()) && entry.lastModified().toUTC() < dayAgo
            && DeleteFolderTree(folder))
            ++removed;
    }
    // locks whose folder has gone some other way
    for (const QFileInfo& entry : QDir(root).entryInfoList(
             {QStringLiteral("*") + kRunLockSuffix}, QDir::Files | QDir::System | QDir::Hidden)) {
        const QString folder = entry.absoluteFilePath().chopped(kRunLockSuffix.size());
        if (QFileInfo::exists(folder) || entry.isSymLink())
            continue;
        const QByteArray lock = QFile::encodeName(entry.absoluteFilePath());
        const int descriptor = openOwnRunLock(lock);
        if (descriptor >= 0 && ::flock(descriptor, LOCK_EX | LOCK_NB) == 0
            && runHasEnded(descriptor))
            ::unlink(lock.constData());
        if (descriptor >= 0)
            ::close(descriptor);
    }
    return removed;
}

} // namespace albumen
