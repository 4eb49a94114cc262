#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QString>

#include <sys/stat.h>
#include <unistd.h>

namespace albumen::test {

// The whole file, or nothing when it cannot be read.
inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The SHA-1 of a file read a piece at a time, for files too large to hold; empty when it
// cannot be read.
inline QByteArray streamedSha1(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    return file.open(QIODevice::ReadOnly) && hash.addData(&file) ? hash.result() : QByteArray();
}

// The disk a file takes (its allocated blocks), not its size; -1 when it is not there.
inline qint64 allocatedBytes(const QString& path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0
        ? qint64(status.st_blocks) * 512
        : -1;
}

// Whether the file system of `folder` keeps holes: a file of 16 MiB given its size alone
// takes no blocks there. Elsewhere (FAT, some network shares) the same bytes take the space.
inline bool keepsHoles(const QString& folder)
{
    const QString probe = folder + QStringLiteral("/.hole-probe");
    QFile file(probe);
    const bool made = file.open(QIODevice::WriteOnly) && file.resize(16 * 1024 * 1024);
    file.close();
    const bool holes = made && allocatedBytes(probe) < 1024 * 1024;
    QFile::remove(probe);
    return holes;
}

} // namespace albumen::test
