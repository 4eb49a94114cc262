#include "platform/bitmap/PictureSource.h"

#include "platform/bitmap/DecodeWatch.h"
#include "platform/bitmap/PictureClaims.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace albumen {

namespace {

NotAFileKind kindOf(mode_t mode)
{
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return NotAFileKind::Device;
    if (S_ISFIFO(mode))
        return NotAFileKind::Pipe;
    if (S_ISSOCK(mode))
        return NotAFileKind::Socket;
    if (S_ISDIR(mode))
        return NotAFileKind::Folder;
    return NotAFileKind::Other;
}

} // namespace

PictureSource::PictureSource(const QString& fileName) : m_fileName(fileName)
{
    // The program's own pictures compiled in among its resources (":/bitmaps/...") are no
    // files at all: they are read whole, as they are small and ours.
    if (fileName.startsWith(QLatin1String(":/"))) {
        QFile resource(fileName);
        if (!resource.open(QIODevice::ReadOnly))
            throw ImageFileError("cannot open " + fileName.toStdString());
        m_resource = resource.readAll();
        m_size = m_resource.size();
        return;
    }
    const QByteArray native = QFile::encodeName(fileName);
    // Non-blocking: a FIFO's open returns at once instead of waiting for a writer; a device's
    // open is not asked to wait for anything either.
    do
        m_descriptor = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    while (m_descriptor < 0 && errno == EINTR);
    if (m_descriptor < 0) {
        const int error = errno;
        // A socket cannot be opened at all; it is said as what it is.
        struct stat info;
        if (error == ENXIO && ::stat(native.constData(), &info) == 0 && !S_ISREG(info.st_mode))
            throw PictureRefused(PictureRefusalReason::NotAFile, "picture file", 0, 0,
                std::int64_t(kindOf(info.st_mode)));
        throw ImageFileError("cannot open " + fileName.toStdString() + ": " + std::strerror(error));
    }
    struct stat info;
    if (::fstat(m_descriptor, &info) != 0) {
        const int error = errno;
        ::close(m_descriptor);
        throw ImageFileError("cannot read " + fileName.toStdString() + ": " + std::strerror(error));
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(m_descriptor);
        throw PictureRefused(PictureRefusalReason::NotAFile, "picture file", 0, 0,
            std::int64_t(kindOf(info.st_mode)));
    }
    // A regular file's reads are ordinary ones from here on.
    const int flags = ::fcntl(m_descriptor, F_GETFL);
    if (flags >= 0)
        ::fcntl(m_descriptor, F_SETFL, flags & ~O_NONBLOCK);
    m_size = std::int64_t(info.st_size);
}

PictureSource::~PictureSource()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

std::int64_t PictureSource::readAt(std::int64_t offset, void* out, std::int64_t count) const
{
    if (offset < 0 || count <= 0 || offset >= m_size)
        return 0;
    count = std::min(count, m_size - offset);
    if (m_descriptor < 0) {
        std::memcpy(out, m_resource.constData() + offset, std::size_t(count));
        DecodeWatch::readUpTo(offset + count);
        return count;
    }
    auto* to = static_cast<char*>(out);
    std::int64_t got = 0;
    while (got < count) {
        const ssize_t n = ::pread(m_descriptor, to + got, std::size_t(count - got), offset + got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw ImageFileError(
                "cannot read " + m_fileName.toStdString() + ": " + std::strerror(errno));
        if (n == 0)
            break; // the file became shorter since it was opened
        got += n;
    }
    DecodeWatch::readUpTo(offset + got);
    return got;
}

QByteArray PictureSource::read(std::int64_t offset, std::int64_t count) const
{
    if (offset < 0 || count <= 0 || offset >= m_size)
        return {};
    QByteArray bytes(qsizetype(std::min(count, m_size - offset)), Qt::Uninitialized);
    bytes.resize(qsizetype(readAt(offset, bytes.data(), bytes.size())));
    return bytes;
}

} // namespace albumen
