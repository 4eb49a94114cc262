/*
 * Reads and replaces the comment at the very end of a ZIP archive without touching the entries.
 * Everything rests on findEndRecord, which locates the fixed end record; the comment's length
 * stands at its offset 20 and the bytes follow at 22. replaceArchiveComment copies the archive
 * through SafeFileWriter, while writeCommentOfNewArchive changes the file in place.
 */
#include "platform/zip/ZipComment.h"

#include "platform/files/SafeFileWriter.h"
#include "platform/zip/ZipTypes.h"

#include <QFile>

namespace albumen::zip {
namespace {

// The size of the record without its comment, the two length bytes included.
constexpr int kEndRecordSize = 22;
constexpr int kMaxCommentSize = 0xFFFF;

quint16 readLe16(const char* p)
{
    // Low byte first: 0x34 0x12 gives 0x1234. Without the quint8 casts a signed char above 0x7F
    // would spill ones into the high bits.
    return quint16(quint8(p[0]) | (quint8(p[1]) << 8));
}

// Position of the end record within the file, found from the back so that a comment
// that happens to hold the signature bytes is not taken for the record.
std::optional<qint64> findEndRecord(QFile& file)
{
    const qint64 fileSize = file.size();
    if (fileSize < kEndRecordSize)
        return std::nullopt;
    // The record cannot start further back than 22 + 65535 = 65557 bytes, so no more is read.
    const qint64 tailSize = std::min<qint64>(fileSize, kEndRecordSize + kMaxCommentSize);
    if (!file.seek(fileSize - tailSize))
        return std::nullopt;
    const QByteArray tail = file.read(tailSize);
    if (tail.size() != tailSize)
        return std::nullopt;
    for (qint64 i = tailSize - kEndRecordSize; i >= 0; --i) {
        const char* p = tail.constData() + i;
        if (p[0] == 'P' && p[1] == 'K' && p[2] == 5 && p[3] == 6) {
            const quint16 commentLength = readLe16(p + 20);
            // A match counts only if its comment ends exactly at the end of the file: with 5
            // comment bytes the record must start 27 bytes before it.
            if (i + kEndRecordSize + commentLength == tailSize)
                return fileSize - tailSize + i;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<QByteArray> readArchiveComment(const QString& archivePath)
{
    if (!isRegularFile(archivePath))
        return std::nullopt;
    QFile file(archivePath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const auto record = findEndRecord(file);
    if (!record || !file.seek(*record + 20))
        return std::nullopt;
    const QByteArray lengthBytes = file.read(2);
    if (lengthBytes.size() != 2)
        return std::nullopt;
    const quint16 length = readLe16(lengthBytes.constData());
    // Length 0 gives an empty array, not std::nullopt.
    const QByteArray comment = file.read(length);
    if (comment.size() != length)
        return std::nullopt;
    return comment;
}

namespace {

QByteArray lengthAndComment(const QByteArray& comment)
{
    QByteArray bytes;
    bytes.append(char(comment.size() & 0xFF));
    bytes.append(char((comment.size() >> 8) & 0xFF));
    bytes.append(comment);
    return bytes;
}

} // namespace

bool replaceArchiveComment(const QString& archivePath, const QByteArray& comment)
{
    if (comment.size() > kMaxCommentSize || !isRegularFile(archivePath))
        return false;
    QFile old(archivePath);
    if (!old.open(QIODevice::ReadOnly))
        return false;
    const auto record = findEndRecord(old);
    if (!record || !old.seek(0))
        return false;
    // The entries are copied as they are; only the record's comment length and the
    // comment after it are new.
    SafeFileWriter writer(archivePath);
    if (!writer.open())
        return false;
    // Copies up to the length field, in blocks of at most 1 MiB. An early end of the file returns
    // false before commit().
    for (qint64 left = *record + 20; left > 0;) {
        const QByteArray block = old.read(std::min<qint64>(left, 1 << 20));
        if (block.isEmpty() || !writer.write(block))
            return false;
        left -= block.size();
    }
    return writer.write(lengthAndComment(comment)) && writer.commit();
}

bool writeCommentOfNewArchive(const QString& archivePath, const QByteArray& comment)
{
    if (comment.size() > kMaxCommentSize || !isRegularFile(archivePath))
        return false;
    QFile file(archivePath);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const auto record = findEndRecord(file);
    if (!record || !file.seek(*record + 20))
        return false;
    const QByteArray bytes = lengthAndComment(comment);
    if (file.write(bytes) != bytes.size())
        return false;
    // Cuts off what remains of a longer old comment.
    if (!file.resize(*record + kEndRecordSize + comment.size()))
        return false;
    // Brings out a failed write of buffered bytes while it can still be reported.
    return file.flush();
}

} // namespace albumen::zip
