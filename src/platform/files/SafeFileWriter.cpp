#include "platform/files/SafeFileWriter.h"
#include "platform/files/WriteFailure.h"

#include "platform/files/FolderNames.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace albumen {

// Hands a streaming writer's bytes to the writer's own checked write(): a write the disk
// cuts short shows as a failure, not as a smaller count nobody reads.
class SafeFileWriter::CheckedDevice : public QIODevice {
public:
    explicit CheckedDevice(SafeFileWriter& owner) : m_owner(owner)
    {
        QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_owner.m_file.size(); }
    bool seek(qint64 position) override
    {
        if (!m_owner.m_file.seek(position))
            return m_owner.fail(m_owner.m_file.errorString());
        return QIODevice::seek(position);
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override
    {
        return m_owner.write(data, length) ? length : -1;
    }

private:
    SafeFileWriter& m_owner;
};

namespace {

std::mutex& scratchMutex()
{
    static std::mutex mutex;
    return mutex;
}

QHash<QString, QString>& scratchFolders()
{
    static QHash<QString, QString> folders;
    return folders;
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The file a name leads to, links followed (a link stays a link and its target gets the
// new contents); the name itself when the chain does not end.
QString followLinks(const QString& name)
{
    QFileInfo info(name);
    for (int depth = 0; depth < 128 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info.isSymLink() ? name : info.absoluteFilePath();
}

} // namespace

SafeFileWriter::SafeFileWriter(const QString& fileName) : m_name(fileName)
{
}

SafeFileWriter::~SafeFileWriter()
{
    discard();
}

bool SafeFileWriter::open()
{
    discard();
    m_error.clear();
    m_failed = false;
    m_finished = false;
    if (m_name.isEmpty())
        return fail(QStringLiteral("No file name given"));
    m_target = followLinks(m_name);
    const QByteArray target = QFile::encodeName(m_target);
    struct stat existing {};
    const bool exists = ::stat(target.constData(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) {
        errno = EISDIR; // what the failure is judged by, not the last call's leftover
        return fail(QStringLiteral("Filename refers to a directory"));
    }
    if (exists && ::access(target.constData(), W_OK) != 0)
        return fail(QStringLiteral("Existing file %1 is not writable").arg(m_name));
    // A new file gets the modes every new file of the user gets; a replaced one keeps its
    // own, and nobody else may open the new contents before they are whole.
    const mode_t mode = exists ? 0600 : 0666;
    const QString folder = QFileInfo(m_target).absolutePath();
    // an unnamed file takes its name through /proc (unless the user may link any file)
    static const bool canName = ::geteuid() == 0 || ::access("/proc/self/fd", F_OK) == 0;
    const QByteArray folderName = QFile::encodeName(folder);
    if (canName)
        m_fd = ::open(folderName.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (m_fd < 0) {
        // file systems without unnamed files (a FAT stick, some network shares)
        const QByteArray base = target + '.';
        for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
            static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
            QByteArray name = base;
            for (int i = 0; i < 6; ++i)
                name += letters[QRandomGenerator::global()->bounded(36)];
            m_fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            if (m_fd >= 0) {
                m_temporary = QFile::decodeName(name);
                NoteFolderEntry(m_temporary, true);
            } else if (errno != EEXIST)
                break;
        }
        if (m_fd < 0)
            return fail(systemError(errno));
    }
    if (exists)
        ::fchmod(m_fd, existing.st_mode & 07777);
    if (!m_file.open(m_fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
        return fail(m_file.errorString());
    return true;
}

bool SafeFileWriter::write(const QByteArray& bytes)
{
    return write(bytes.constData(), bytes.size());
}

bool SafeFileWriter::write(const char* data, qint64 length)
{
    if (m_failed)
        return false;
    if (!m_file.isOpen() || m_finished)
        return fail(QStringLiteral("the file is not open for writing"));
    if (m_file.write(data, length) != length)
        return fail(m_file.errorString());
    return true;
}

QIODevice& SafeFileWriter::device()
{
    if (!m_device)
        m_device = std::make_unique<CheckedDevice>(*this);
    return *m_device;
}

bool SafeFileWriter::finish()
{
    if (m_finished)
        return true;
    if (m_failed) {
        discard();
        return false;
    }
    if (!m_file.isOpen())
        return fail(QStringLiteral("the file is not open"));
    // Our own flush: a full disk shows here.
    if (!m_file.flush() || m_file.error() != QFileDevice::NoError)
        return fail(m_file.errorString());
    // The one sync of the file; its failure (a full disk on a network share) counts.
    if (!IsInScratchFolder(m_target) && ::fdatasync(m_fd) != 0)
        return fail(systemError(errno));
    m_finished = true;
    return true;
}

bool SafeFileWriter::commit()
{
    if (!finish())
        return false;
    m_file.close();
    if (!moveIntoPlace())
        return false;
    ::close(m_fd);
    m_fd = -1;
    NoteFolderEntry(m_temporary, false);
    NoteFolderEntry(m_target, true);
    m_temporary.clear();
    return true;
}

bool SafeFileWriter::moveIntoPlace()
{
    const QByteArray target = QFile::encodeName(m_target);
    if (m_temporary.isEmpty()) {
        // An unnamed file takes a name beside the target first: a link cannot replace it.
        const QByteArray proc = "/proc/self/fd/" + QByteArray::number(m_fd);
        for (int attempt = 0; attempt < 100 && m_temporary.isEmpty(); ++attempt) {
            const QByteArray name
                = target + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36);
            if (::linkat(m_fd, "", AT_FDCWD, name.constData(), AT_EMPTY_PATH) == 0
                || ::linkat(
                       AT_FDCWD, proc.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW)
                    == 0)
                m_temporary = QFile::decodeName(name);
            else if (errno != EEXIST)
                return fail(systemError(errno));
        }
        if (m_temporary.isEmpty())
            return fail(systemError(EEXIST));
    }
    if (::rename(QFile::encodeName(m_temporary).constData(), target.constData()) != 0)
        return fail(systemError(errno));
    return true;
}

void SafeFileWriter::removeTemporary()
{
    if (m_temporary.isEmpty())
        return;
    ::unlink(QFile::encodeName(m_temporary).constData());
    NoteFolderEntry(m_temporary, false);
    m_temporary.clear();
}

void SafeFileWriter::discard()
{
    // The previous file stays; the new contents go with their descriptor.
    if (m_file.isOpen())
        m_file.close();
    removeTemporary();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

QString SafeFileWriter::fileName() const
{
    return m_name;
}

QString SafeFileWriter::errorString() const
{
    return m_error;
}

bool SafeFileWriter::fail(const QString& reason)
{
    const int errorNumber = errno; // the failed call's, before the clean-up below
    if (!m_failed) {
        m_error = reason.isEmpty() ? QStringLiteral("write error") : reason;
        // the name the caller knows: the file is opened by its descriptor and has none
        NoteWriteFailure(errorNumber, m_name);
    }
    m_failed = true;
    discard();
    return false;
}

void SafeFileWriter::SetScratchFolder(const QString& name, const QString& folder)
{
    const std::lock_guard<std::mutex> lock(scratchMutex());
    if (folder.isEmpty())
        scratchFolders().remove(name);
    else
        scratchFolders().insert(name, QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
}

void SafeFileWriter::ClearScratchFolders()
{
    const std::lock_guard<std::mutex> lock(scratchMutex());
    scratchFolders().clear();
}

bool SafeFileWriter::IsInScratchFolder(const QString& fileName)
{
    const QString path = QDir::cleanPath(QFileInfo(fileName).absoluteFilePath());
    const std::lock_guard<std::mutex> lock(scratchMutex());
    for (const QString& folder : std::as_const(scratchFolders()))
        if (path.startsWith(folder + u'/'))
            return true;
    return false;
}

bool SafeFileWriter::writeFile(const QString& fileName, const QByteArray& bytes, QString* error)
{
    SafeFileWriter writer(fileName);
    const bool ok = writer.open() && writer.write(bytes) && writer.commit();
    if (!ok && error)
        *error = writer.errorString();
    return ok;
}

} // namespace albumen
