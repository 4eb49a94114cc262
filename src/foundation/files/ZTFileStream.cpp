/*
 * Data blocks pass through up to two layers on their way to disk, zlib first and encryption
 * second, and reading undoes them in the opposite order. Unencrypted blocks go through the chunk
 * manager and encrypted ones straight to the device beneath it. A created file grows under a
 * temporary name beside its target and takes the real name in Commit; without that the destructor
 * removes it. Failures are raised as EReadError or EWriteError.
 */
#include "foundation/files/ZTFileStream.h"

#include "foundation/crypto/Aes.h"
#include "platform/files/FolderNames.h"
#include "platform/files/SafeFileWriter.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

#include <zlib.h>

namespace albumen {

QByteArray ZlibDeflate(const QByteArray& data)
{
    // Starts as the worst-case size, so the output always has room; compress2 then overwrites it
    // with the real length, to which the buffer is cut.
    uLongf length = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(length), '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &length,
            reinterpret_cast<const Bytef*>(data.constData()), uLong(data.size()),
            Z_BEST_COMPRESSION)
        != Z_OK)
        throw EWriteError();
    out.resize(qsizetype(length));
    return out;
}

QByteArray ZlibInflate(const QByteArray& data, qint64 limit)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        throw EReadError(QStringLiteral("zlib: cannot start inflating"));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = uInt(data.size());
    QByteArray out;
    int rc = Z_OK;
    char buffer[65536];
    while (rc != Z_STREAM_END) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&z);
            throw EReadError(QStringLiteral("zlib: damaged data"));
        }
        const qsizetype produced = qsizetype(sizeof buffer - z.avail_out);
        // Checked before the append, so the result never grows past the limit: with a limit of
        // 100000 and 65536 bytes held, a further 40000 raise the error. Each throw first calls
        // inflateEnd, because z_stream does not free its own state.
        if (out.size() + produced > limit) {
            inflateEnd(&z);
            throw EReadError(QStringLiteral("zlib: data larger than expected"));
        }
        out.append(buffer, produced);
        // Input that stops inside the zlib header gives Z_OK without output; another round could
        // make no progress.
        if (rc == Z_OK && produced == 0 && z.avail_in == 0) {
            inflateEnd(&z);
            throw EReadError(QStringLiteral("zlib: data ends early"));
        }
    }
    inflateEnd(&z);
    return out;
}

// The temporary file lies in the target's own folder, so that the rename in Commit stays within
// one file system and replaces the target in one step.
TZTFileStream::TZTFileStream(const QString& fileName, TZTFileMode mode)
    : m_file(mode == TZTFileMode::Create
            ? std::unique_ptr<QFileDevice>(
                std::make_unique<QTemporaryFile>(fileName + QStringLiteral(".XXXXXX")))
            : std::unique_ptr<QFileDevice>(std::make_unique<QFile>(fileName))),
      m_chunks(*m_file),
      m_fileName(fileName)
{
    if (mode == TZTFileMode::Create) {
        if (!m_file->open(QIODevice::ReadWrite))
            throw EWriteError();
    } else if (!m_file->open(QIODevice::ReadOnly)) {
        throw EReadError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, m_file->errorString()));
    }
}

TZTFileStream::~TZTFileStream()
{
    // An uncommitted temporary file goes with the stream.
    auto* temporary = dynamic_cast<QTemporaryFile*>(m_file.get());
    // Null for a stream opened for reading, whose file must stay.
    if (!temporary || m_committed)
        return;
    const QString name = temporary->fileName();
    if (temporary->remove())
        NoteFolderEntry(name, false);
}

void TZTFileStream::Commit()
{
    auto* temporary = dynamic_cast<QTemporaryFile*>(m_file.get());
    if (!temporary)
        return;
    // Written out and on disk before the name moves over, so a crash leaves old or new (a
    // working copy of the open book needs no sync: the save syncs what it puts in the book).
    temporary->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner
        | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    // flush() comes first because fsync covers only what has left Qt's buffer for the system.
    if (!temporary->flush()
        || (!SafeFileWriter::IsInScratchFolder(m_fileName) && ::fsync(temporary->handle()) != 0))
        throw EWriteError();
    const QString temporaryName = temporary->fileName();
    // std::rename replaces an existing target, which QFile::rename refuses to do.
    if (std::rename(
            QFile::encodeName(temporaryName).constData(), QFile::encodeName(m_fileName).constData())
        != 0)
        throw EWriteError();
    temporary->setAutoRemove(false);
    temporary->close();
    m_committed = true;
    NoteFolderEntry(temporaryName, false);
    NoteFolderEntry(m_fileName, true);
}

// `count` trims only a plain block; with compression or encryption the whole of `source` is
// written.
void TZTFileStream::WriteData(
    const QByteArray& source, qint64 count, const QByteArray& password, int flags)
{
    QByteArray block;
    if (flags & dfCompress)
        block = ZlibDeflate(source);
    else if (flags & dfEncrypt)
        block = source;
    else
        block = source.left(count);
    if (flags & dfEncrypt) {
        QBuffer in(&block);
        in.open(QIODevice::ReadOnly);
        if (!EncryptStream(in, *m_file, password))
            throw EWriteError();
        return;
    }
    m_chunks.WriteBuffer(block.constData(), block.size());
}

QByteArray TZTFileStream::ReadData(qint64 count, const QByteArray& password, int flags)
{
    // Tested before anything is allocated, so a damaged count raises an error instead of asking
    // for a huge buffer. `count` is the stored size of the block, not its size once decrypted or
    // inflated.
    if (count < 0 || count > m_chunks.Remaining())
        throw EReadError();
    QByteArray block;
    if (flags & dfDecrypt) {
        QByteArray plain;
        QBuffer out(&plain);
        out.open(QIODevice::WriteOnly);
        // Fixed before decrypting, so the stream ends up just behind the block however much was
        // consumed, even on failure: a block of 48 bytes at 100 leaves it at 148.
        const qint64 end = m_file->pos() + count;
        // A wrong password or a failed code check is a read error: damaged data must not pass
        // for the stored block.
        const bool ok = DecryptStream(*m_file, out, count, password);
        m_file->seek(end);
        if (!ok)
            throw EReadError();
        block = plain;
    } else {
        block.resize(count);
        m_chunks.ReadBuffer(block.data(), count);
    }
    // Runs on the decrypted bytes, with the default output limit of 1 GiB.
    if (flags & dfDecompress)
        return ZlibInflate(block);
    return block;
}

QByteArray TZTFileStream::ReadString(qint64 count, bool encrypted, const QByteArray& password)
{
    return ReadData(count, password, encrypted ? dfDecrypt : 0);
}

} // namespace albumen
