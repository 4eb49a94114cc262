#include "platform/zip/ZipArchiveReader.h"

#include "platform/files/FolderNames.h"
#include "platform/files/SafeFileWriter.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace albumen::zip {
namespace {

// The header keeps libzip's handle as void*: see m_archive there.
zip_t* lib(void* archive)
{
    return static_cast<zip_t*>(archive);
}

QString libzipMessage(::zip* archive)
{
    return QString::fromUtf8(zip_strerror(archive));
}

ZipError::Kind kindOfFileError(zip_file_t* file)
{
    const int code = zip_error_code_zip(zip_file_get_error(file));
    if (code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_NOPASSWD)
        return ZipError::Kind::WrongPassword;
    return ZipError::Kind::Read;
}

ZipError::Kind kindOfArchiveError(::zip* archive)
{
    const int code = zip_error_code_zip(zip_get_error(archive));
    if (code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_NOPASSWD)
        return ZipError::Kind::WrongPassword;
    return ZipError::Kind::Read;
}

// Owns one open entry and closes it on every path out.
class OpenEntry {
public:
    OpenEntry(::zip* archive, int index, const ZipEntry& entry)
        : m_file(
            entry.encryptionSupported ? zip_fopen_index(archive, zip_uint64_t(index), 0) : nullptr)
    {
        const QString& name = entry.name;
        // Refused here rather than by libzip, whose refusal of other encryptions leaks.
        if (!entry.encryptionSupported)
            throw ZipError(ZipError::Kind::Read,
                QStringLiteral("Entry \"%1\" uses an encryption that cannot be read").arg(name));
        if (!m_file)
            throw ZipError(kindOfArchiveError(archive),
                QStringLiteral("Cannot open entry \"%1\": %2").arg(name, libzipMessage(archive)));
    }
    ~OpenEntry() { zip_fclose(m_file); }
    OpenEntry(const OpenEntry&) = delete;
    OpenEntry& operator=(const OpenEntry&) = delete;

    // Reads up to `capacity` bytes; 0 at the end. Throws on a damaged entry or bad CRC.
    qint64 read(char* buffer, qint64 capacity, const QString& name)
    {
        const zip_int64_t got = zip_fread(m_file, buffer, zip_uint64_t(capacity));
        if (got < 0)
            throw ZipError(kindOfFileError(m_file),
                QStringLiteral("Cannot read entry \"%1\": %2")
                    .arg(name, QString::fromUtf8(zip_file_strerror(m_file))));
        return got;
    }

private:
    zip_file_t* m_file;
};

constexpr qint64 kCopyBufferSize = 256 * 1024;

// Hands the entry's bytes to `sink` and stops at the size the archive declares: an entry
// whose data inflates far beyond it (a few kilobytes promising a thousand bytes and
// holding hundreds of megabytes) is refused at the first byte too many, before it fills a
// disk. Reading one byte past the end also lets libzip check the CRC.
template <typename Sink>
void readDeclaredSize(
    OpenEntry& file, const ZipEntry& entry, std::vector<char>& buffer, Sink&& sink)
{
    // The buffer grows to what the entry holds: an archive of many small or empty entries
    // must not pay a full buffer for each.
    const qint64 needed = std::min<qint64>(kCopyBufferSize, std::max<qint64>(entry.size, 0));
    if (qint64(buffer.size()) < needed)
        buffer.resize(std::size_t(needed));
    qint64 total = 0;
    while (total < entry.size) {
        const qint64 wanted = std::min<qint64>(qint64(buffer.size()), entry.size - total);
        const qint64 got = file.read(buffer.data(), wanted, entry.name);
        if (got == 0)
            throw ZipError(
                ZipError::Kind::Read, QStringLiteral("Entry \"%1\" is truncated").arg(entry.name));
        sink(buffer.data(), got);
        total += got;
    }
    char probe;
    if (file.read(&probe, 1, entry.name) != 0)
        throw ZipError(ZipError::Kind::Read,
            QStringLiteral("Entry \"%1\" is longer than recorded").arg(entry.name));
}

// Writes a file's bytes leaving its aligned blocks of zeros as holes, so that a file of a few
// kilobytes of data and a gigabyte of zeros (a picture with a sparse tail, packed into a
// book) takes the disk its data needs. The bytes read back are the same. A file system
// without holes fills the gaps with zeros itself: the same bytes, only the space.
class SparseFileOut {
public:
    explicit SparseFileOut(int fd) : m_fd(fd) {}

    // False with errno set when the file system refuses a write.
    bool write(const char* data, qint64 size)
    {
        qint64 at = 0;
        while (at < size) {
            // The run of blocks to write from `at`: up to the first whole aligned block of
            // zeros. A real photo ends the run at its first byte of each block.
            qint64 end = at;
            while (end < size) {
                const qint64 block = std::min(kBlock - (m_offset + end - at) % kBlock, size - end);
                if (block == kBlock && allZero(data + end, block))
                    break;
                end += block;
            }
            if (end > at) {
                if (!writeAt(data + at, end - at))
                    return false;
                m_offset += end - at;
                at = end;
            }
            while (at < size && size - at >= kBlock && m_offset % kBlock == 0
                && allZero(data + at, kBlock)) {
                at += kBlock;
                m_offset += kBlock;
            }
        }
        return true;
    }

    // The file's size, which a hole at its end leaves short otherwise.
    bool finish() { return ::ftruncate(m_fd, off_t(m_offset)) == 0; }

private:
    static constexpr qint64 kBlock = 4096;

    static bool allZero(const char* data, qint64 size)
    {
        return data[0] == 0 && std::memcmp(data, data + 1, std::size_t(size - 1)) == 0;
    }

    bool writeAt(const char* data, qint64 size)
    {
        qint64 done = 0;
        while (done < size) {
            const ssize_t wrote
                = ::pwrite(m_fd, data + done, std::size_t(size - done), off_t(m_offset + done));
            if (wrote < 0 && errno == EINTR)
                continue;
            if (wrote <= 0) {
                if (wrote == 0)
                    errno = ENOSPC;
                return false;
            }
            done += wrote;
        }
        return true;
    }

    int m_fd;
    qint64 m_offset = 0;
};

// Notes the folders from `folder` down to `made` (made or found by mkpath): a listing of any
// of them that the program holds learns of those it lacked.
void noteFolders(const QString& folder, const QString& made)
{
    const QString root = QDir::cleanPath(QDir(folder).absolutePath());
    for (QString path = QDir::cleanPath(made); path.size() > root.size() && path.startsWith(root);
         path = QFileInfo(path).path())
        NoteFolderEntry(path, true);
}

} // namespace

ZipArchiveReader::ZipArchiveReader(const QString& archivePath) : m_path(archivePath)
{
    if (!isRegularFile(archivePath))
        throw ZipError(ZipError::Kind::Open,
            QStringLiteral("Cannot open archive \"%1\": no regular file").arg(archivePath));
    int errorCode = 0;
    m_archive = zip_open(
        QFile::encodeName(archivePath).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &errorCode);
    if (!m_archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, errorCode);
        const QString message = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        const bool missing
            = errorCode == ZIP_ER_NOENT || errorCode == ZIP_ER_OPEN || errorCode == ZIP_ER_READ;
        throw ZipError(missing ? ZipError::Kind::Open : ZipError::Kind::Format,
            QStringLiteral("Cannot open archive \"%1\": %2").arg(archivePath, message));
    }
    const zip_int64_t count = zip_get_num_entries(lib(m_archive), 0);
    m_entries.reserve(int(std::max<zip_int64_t>(count, 0)));
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(lib(m_archive), zip_uint64_t(i), 0, &st) != 0) {
            const QString message = libzipMessage(lib(m_archive));
            zip_discard(lib(m_archive));
            m_archive = nullptr;
            throw ZipError(ZipError::Kind::Format,
                QStringLiteral("Damaged archive \"%1\": %2").arg(archivePath, message));
        }
        ZipEntry entry;
        entry.name = QString::fromUtf8(st.name ? st.name : "");
        entry.size = qint64(st.size);
        entry.compressedSize = qint64(st.comp_size);
        entry.compressionMethod = quint16(st.comp_method);
        entry.encrypted = st.encryption_method != ZIP_EM_NONE;
        entry.encryptionSupported = !entry.encrypted || st.encryption_method == ZIP_EM_TRAD_PKWARE
            || st.encryption_method == ZIP_EM_AES_128 || st.encryption_method == ZIP_EM_AES_192
            || st.encryption_method == ZIP_EM_AES_256;
        entry.isDirectory
            = entry.name.endsWith(QLatin1Char('/')) || entry.name.endsWith(QLatin1Char('\\'));
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(
                lib(m_archive), zip_uint64_t(i), 0, &opsys, &attributes)
                == 0
            && opsys == ZIP_OPSYS_UNIX) {
            const zip_uint32_t type = (attributes >> 16) & S_IFMT;
            entry.isSymbolicLink = type == S_IFLNK;
            entry.isSpecialFile
                = type == S_IFCHR || type == S_IFBLK || type == S_IFIFO || type == S_IFSOCK;
        }
        m_entries.append(entry);
    }
}

ZipArchiveReader::~ZipArchiveReader()
{
    if (m_archive)
        zip_discard(lib(m_archive));
}

void ZipArchiveReader::setPassword(const QString& password)
{
    const QByteArray bytes = password.toLatin1();
    zip_set_default_password(lib(m_archive), password.isEmpty() ? nullptr : bytes.constData());
}

int ZipArchiveReader::indexOf(const QString& storedName, Qt::CaseSensitivity cs) const
{
    for (int i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].name.compare(storedName, cs) == 0)
            return i;
    return -1;
}

QByteArray ZipArchiveReader::readEntry(int index) const
{
    const ZipEntry& entry = m_entries.at(index);
    OpenEntry file(lib(m_archive), index, entry);
    QByteArray data;
    // the declared size is only a claim until the bytes are there
    data.reserve(qsizetype(std::min<qint64>(entry.size, 64 * 1024 * 1024)));
    std::vector<char> buffer;
    readDeclaredSize(
        file, entry, buffer, [&](const char* bytes, qint64 size) { data.append(bytes, size); });
    return data;
}

void ZipArchiveReader::testAll(const ZipProgress& progress) const
{
    std::vector<char> buffer;
    for (int i = 0; i < m_entries.size(); ++i) {
        if (progress && !progress(double(i) / std::max<qsizetype>(m_entries.size(), 1)))
            throw ZipError(ZipError::Kind::Cancelled, QStringLiteral("Cancelled"));
        if (m_entries[i].isDirectory)
            continue;
        OpenEntry file(lib(m_archive), i, m_entries[i]);
        readDeclaredSize(file, m_entries[i], buffer, [](const char*, qint64) {});
    }
}

QString ZipArchiveReader::safeTargetPath(const QString& folder, const QString& storedName)
{
    QString name = storedName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.isEmpty() || name.startsWith(QLatin1Char('/'))
        || (name.size() >= 2 && name[1] == QLatin1Char(':')))
        return {};
    const QStringList steps = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (steps.isEmpty())
        return {};
    for (const QString& step : steps)
        if (step == QLatin1String("..") || step == QLatin1String("."))
            return {};
    const QString root = QDir::cleanPath(QDir(folder).absolutePath());
    const QString target = QDir::cleanPath(root + QLatin1Char('/') + steps.join(QLatin1Char('/')));
    if (!target.startsWith(root + QLatin1Char('/')))
        return {};
    return target;
}

void ZipArchiveReader::writeEntryTo(int index, const QString& targetPath,
    ExtractDurability durability, std::vector<char>& buffer) const
{
    const ZipEntry& entry = m_entries.at(index);
    OpenEntry file(lib(m_archive), index, entry);
    const auto failed = [&](const QString& reason) {
        return ZipError(ZipError::Kind::Write,
            QStringLiteral("Cannot write \"%1\": %2").arg(targetPath, reason));
    };
    if (entry.size == 0 && durability == ExtractDurability::Scratch) {
        // Checked empty first; an empty file cannot be left half written, so it needs no
        // temporary name and rename.
        readDeclaredSize(file, entry, buffer, [](const char*, qint64) {});
        QFile out(targetPath);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw failed(out.errorString());
        NoteFolderEntry(targetPath, true);
        return;
    }
    if (durability == ExtractDurability::Synced) {
        SafeFileWriter out(targetPath);
        if (!out.open())
            throw failed(out.errorString());
        readDeclaredSize(file, entry, buffer, [&](const char* data, qint64 size) {
            if (!out.write(data, size))
                throw failed(out.errorString());
        });
        if (!out.commit())
            throw failed(out.errorString());
        return;
    }
    // The same write-then-rename as above, without forcing the file to the disk.
    const QString partial = targetPath + QStringLiteral(".extracting");
    const auto systemError = [] { return QString::fromLocal8Bit(std::strerror(errno)); };
    int fd = ::open(
        QFile::encodeName(partial).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        throw failed(systemError());
    try {
        SparseFileOut out(fd);
        readDeclaredSize(file, entry, buffer, [&](const char* data, qint64 size) {
            if (!out.write(data, size))
                throw failed(systemError());
        });
        if (!out.finish())
            throw failed(systemError());
        const int closing = fd;
        fd = -1;
        if (::close(closing) != 0)
            throw failed(systemError());
        if (::rename(
                QFile::encodeName(partial).constData(), QFile::encodeName(targetPath).constData())
            != 0)
            throw failed(systemError());
    } catch (...) {
        if (fd >= 0)
            ::close(fd);
        QFile::remove(partial);
        NoteFolderEntry(partial, false);
        throw;
    }
    NoteFolderEntry(partial, false);
    NoteFolderEntry(targetPath, true);
}

void ZipArchiveReader::extractAll(
    const QString& folder, const ZipProgress& progress, ExtractDurability durability) const
{
    QStringList targets;
    targets.reserve(m_entries.size());
    for (const ZipEntry& entry : m_entries) {
        const QString target = entry.isSymbolicLink || entry.isSpecialFile
            ? QString()
            : safeTargetPath(folder, entry.name);
        if (target.isEmpty())
            throw ZipError(ZipError::Kind::UnsafeEntry,
                QStringLiteral("Archive \"%1\" holds an entry outside its folder: \"%2\"")
                    .arg(m_path, entry.name));
        targets.append(target);
    }
    if (!QDir().mkpath(folder))
        throw ZipError(
            ZipError::Kind::Write, QStringLiteral("Cannot create folder \"%1\"").arg(folder));
    std::vector<char> buffer;
    // Entries of one folder follow each other: its making is asked for once.
    QString madeFolder;
    for (int i = 0; i < m_entries.size(); ++i) {
        if (progress && !progress(double(i) / std::max<qsizetype>(m_entries.size(), 1)))
            throw ZipError(ZipError::Kind::Cancelled, QStringLiteral("Cancelled"));
        if (m_entries[i].isDirectory) {
            if (!QDir().mkpath(targets[i]))
                throw ZipError(ZipError::Kind::Write,
                    QStringLiteral("Cannot create folder \"%1\"").arg(targets[i]));
            noteFolders(folder, targets[i]);
            continue;
        }
        const QString parent = QFileInfo(targets[i]).absolutePath();
        if (parent != madeFolder) {
            QDir().mkpath(parent);
            noteFolders(folder, parent);
            madeFolder = parent;
        }
        writeEntryTo(i, targets[i], durability, buffer);
    }
    if (progress)
        progress(1.0);
}

} // namespace albumen::zip
