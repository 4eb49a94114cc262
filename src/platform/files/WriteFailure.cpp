#include "platform/files/WriteFailure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <mutex>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace albumen {

namespace {

struct NotedFailures {
    std::mutex mutex;
    quint64 count = 0;
    WriteFailure last;
};

NotedFailures& notedFailures()
{
    static NotedFailures noted;
    return noted;
}

// The nearest folder of the file that exists: a file not made yet is written into it.
QString existingFolderOf(const QString& fileName)
{
    QString folder = QFileInfo(fileName).absolutePath();
    while (!folder.isEmpty() && !QFileInfo(folder).isDir() && folder != QDir::rootPath())
        folder = QFileInfo(folder).absolutePath();
    return folder;
}

// Refused by the permissions: the disk or the folder when either keeps this user out, else
// the file itself. A shared folder where everyone may write (often with the sticky bit, so
// that nobody replaces another's file) refuses a file of another user while the folder is
// open; calling that a read-only folder sends the person to the wrong place.
WriteFailureCause refusedCauseOf(const QString& fileName)
{
    const QByteArray folder = QFile::encodeName(existingFolderOf(fileName));
    struct statvfs disk {};
    if (!folder.isEmpty() && ::statvfs(folder.constData(), &disk) == 0 && (disk.f_flag & ST_RDONLY))
        return WriteFailureCause::ReadOnly;
    const QByteArray file = QFile::encodeName(fileName);
    struct stat status {};
    const bool fileExists = ::lstat(file.constData(), &status) == 0;
    // the folder decides only where the file is not there yet to be asked
    if (!folder.isEmpty() && ::access(folder.constData(), W_OK) != 0)
        return WriteFailureCause::ReadOnly;
    if (fileExists && status.st_uid != ::geteuid())
        return WriteFailureCause::OtherUsersFile;
    return WriteFailureCause::FileProtected;
}

} // namespace

WriteFailureCause WriteFailureCauseOf(int errorNumber, const QString& fileName)
{
    switch (errorNumber) {
    case ENOSPC:
    case EDQUOT:
        return WriteFailureCause::NoRoom;
    case EFBIG: // a file larger than the disk's file system takes (a stick of FAT)
        return WriteFailureCause::FileTooLarge;
    case EROFS:
        return WriteFailureCause::ReadOnly;
    case EACCES:
    case EPERM:
        return refusedCauseOf(fileName);
    default:
        break;
    }
    // Written through a library that gave no number, or one that says little (EIO): the
    // disk and the folder as they are now tell most causes.
    const QByteArray folder = QFile::encodeName(existingFolderOf(fileName));
    struct statvfs disk {};
    if (!folder.isEmpty() && ::statvfs(folder.constData(), &disk) == 0) {
        if (disk.f_flag & ST_RDONLY)
            return WriteFailureCause::ReadOnly;
        if (disk.f_bavail == 0)
            return WriteFailureCause::NoRoom;
    }
    if (!folder.isEmpty() && ::access(folder.constData(), W_OK) != 0)
        return WriteFailureCause::ReadOnly;
    const QByteArray file = QFile::encodeName(fileName);
    struct stat status {};
    if (::lstat(file.constData(), &status) == 0 && S_ISREG(status.st_mode)
        && ::access(file.constData(), W_OK) != 0)
        return refusedCauseOf(fileName);
    return WriteFailureCause::CannotWrite;
}

void NoteWriteFailure(int errorNumber, const QString& fileName)
{
    // decided before the writer cleans up: its half-written file may be what fills the disk
    NoteWriteFailure(WriteFailure{WriteFailureCauseOf(errorNumber, fileName), fileName});
}

void NoteWriteFailure(const WriteFailure& failure)
{
    NotedFailures& noted = notedFailures();
    const std::lock_guard guard(noted.mutex);
    ++noted.count;
    noted.last = failure;
}

WriteFailure LatestWriteFailure()
{
    NotedFailures& noted = notedFailures();
    const std::lock_guard guard(noted.mutex);
    return noted.last;
}

WriteFailureWatch::WriteFailureWatch()
{
    NotedFailures& noted = notedFailures();
    const std::lock_guard guard(noted.mutex);
    m_start = noted.count;
}

WriteFailure WriteFailureWatch::Failure() const
{
    NotedFailures& noted = notedFailures();
    const std::lock_guard guard(noted.mutex);
    return noted.count > m_start ? noted.last : WriteFailure();
}

} // namespace albumen
