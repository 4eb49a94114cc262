#pragma once

#include "foundation/files/ChunkMgr.h"

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <memory>

class QIODevice;

namespace albumen {

// Flags of a stored data block: compressed (zlib, RFC 1950, best level) first, encrypted
// (password-based AES) second.
enum TZTDataFlag : int {
    dfCompress = 1,
    dfDecompress = 2,
    dfEncrypt = 4,
    dfDecrypt = 8,
};

enum class TZTFileMode {
    ReadDenyWrite, // reading while others may not write (no such lock on Linux: plain read)
    ReadShared, // reading, others may do anything
    Create, // a new file, written through a temporary file: see Commit()
};

// A file with its own chunk manager, whose data blocks can be compressed and encrypted.
// A file opened with Create reaches its name only on Commit(); destroying the stream
// without it leaves any older file of that name as it was.
class TZTFileStream {
public:
    TZTFileStream(const QString& fileName, TZTFileMode mode); // raises EReadError/EWriteError
    virtual ~TZTFileStream();
    TZTFileStream(const TZTFileStream&) = delete;
    TZTFileStream& operator=(const TZTFileStream&) = delete;

    QIODevice& Device() const { return *m_file; }
    TChunkMgr& ChunkMgr() { return m_chunks; }
    const QString& FileName() const { return m_fileName; }
    qint64 Size() const { return m_file->size(); }
    qint64 Position() const { return m_file->pos(); }
    bool Seek(qint64 position) { return m_file->seek(position); }

    void WriteData(const QByteArray& source, qint64 count, const QByteArray& password, int flags);
    QByteArray ReadData(qint64 count, const QByteArray& password, int flags);
    QByteArray ReadString(qint64 count, bool encrypted, const QByteArray& password);

    void Commit();

private:
    std::unique_ptr<QFileDevice> m_file;
    TChunkMgr m_chunks;
    QString m_fileName;
    bool m_committed = false;
};

// zlib helpers of the data blocks; Inflate raises EReadError on a damaged stream and on
// output beyond `limit` bytes.
QByteArray ZlibDeflate(const QByteArray& data);
QByteArray ZlibInflate(const QByteArray& data, qint64 limit = qint64(1) << 30);

} // namespace albumen
