#include "foundation/files/RunFolderLock.h"

#include "foundation/files/FileUtils.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <mutex>

namespace albumen {

namespace {

// The lock is a file beside the folder ("<folder>.run"): inside, it would travel with the
// folder's files (an order build packs its whole folder). It takes its name only once it
// is locked, so that a start sweeping the root never finds a lock nobody has taken yet.
const QString kRunLockSuffix = QStringLiteral(".run");
const QString kRunLockTakingSuffix = QStringLiteral(".run-taking");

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

} // namespace

bool HoldRunFolder(const QString& folder)
{
    const QString key = runFolderKey(folder);
    const QByteArray taking = QFile::encodeName(key + kRunLockTakingSuffix);
    const QByteArray name = QFile::encodeName(key + kRunLockSuffix);
    const int descriptor
        = ::open(taking.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0)
        return false;
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0
        || ::rename(taking.constData(), name.constData()) != 0) {
        ::close(descriptor);
        ::unlink(taking.constData());
        return false;
    }
    RunHolds& holds = runHolds();
    const std::lock_guard guard(holds.mutex);
    const int previous = holds.descriptors.value(runFolderKey(folder), -1);
    if (previous >= 0)
        ::close(previous);
    holds.descriptors.insert(runFolderKey(folder), descriptor);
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
    ::close(*found);
    holds.descriptors.erase(found);
}

int RemoveStaleRunFolders(const QString& root)
{
    int removed = 0;
    const QDateTime dayAgo = QDateTime::currentDateTimeUtc().addDays(-1);
    const QFileInfoList entries
        = QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink())
            continue;
        const QString folder = entry.absoluteFilePath();
        const QByteArray lock = QFile::encodeName(folder + kRunLockSuffix);
        const int descriptor = ::open(lock.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (descriptor >= 0) {
            // Taken: a run still going owns it. Free: its run has ended without removing it.
            // The lock stays ours while the folder goes, so that no other start takes it.
            if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0 && DeleteFolderTree(folder)) {
                ::unlink(lock.constData());
                ++removed;
            }
            ::close(descriptor);
            continue;
        }
        if (isEarlierRunFolder(entry.fileName()) && entry.lastModified().toUTC() < dayAgo
            && DeleteFolderTree(folder))
            ++removed;
    }
    // locks whose folder has gone some other way
    for (const QFileInfo& entry : QDir(root).entryInfoList(
             {QStringLiteral("*") + kRunLockSuffix}, QDir::Files | QDir::Hidden)) {
        const QString folder = entry.absoluteFilePath().chopped(kRunLockSuffix.size());
        if (QFileInfo::exists(folder))
            continue;
        const QByteArray lock = QFile::encodeName(entry.absoluteFilePath());
        const int descriptor = ::open(lock.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (descriptor >= 0 && ::flock(descriptor, LOCK_EX | LOCK_NB) == 0)
            ::unlink(lock.constData());
        if (descriptor >= 0)
            ::close(descriptor);
    }
    return removed;
}

} // namespace albumen
