/*
 * Keeps up to two pictures of a page object in one chunked file, together with the key they were
 * made under. Open takes only the file's size and key; LoadBitmap fetches a picture when it is
 * asked for, and Save writes the key and whichever pictures are held. CacheKey decides whether the
 * pictures may be used at all, and FileSize whether a picture in memory still counts as current.
 * Apart from a file that Open cannot open, trouble with the cache is reported as false or an
 * emptied key, so the caller can make the pictures again.
 */
#include "imaging/photo/ZTImageCache.h"

#include "foundation/files/ChunkMgr.h"
#include "foundation/files/StreamError.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/text/CodePage.h"
#include "imaging/photo/ImagingLog.h"
#include "platform/files/SafeFileWriter.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <limits>

namespace albumen {

namespace {

// `id` must have at least 4 characters, as exactly 4 are copied. The start position has to be
// taken before the header is written, because EndChunk is given it to finish the chunk.
void writeImageChunk(
    TChunkMgr& chunks, const char* id, const Bitmap32& bitmap, int encoding, int quality)
{
    TChunkHeader header;
    std::memcpy(header.Id, id, 4);
    const qint64 start = chunks.Stream().pos();
    chunks.WriteChunkHeader(header);
    chunks.WriteImage(&bitmap, true, quality, encoding);
    chunks.EndChunk(start, header);
}

// The -1 for no file equals FileSize's starting value, so pictures set before any file exists
// count as current in LoadBitmap.
qint64 currentFileSize(const QString& fileName)
{
    const QFileInfo info(fileName);
    return info.isFile() ? info.size() : -1;
}

} // namespace

TZTImageCache::TZTImageCache(std::uint8_t encoding, const QString& fileName, int quality)
    : Encoding(encoding),
      Quality(quality),
      FileName(fileName)
{
}

void TZTImageCache::Open(const QString& fileName)
{
    FileName = fileName;
    const QString path = ExpandToNativePath(fileName);
    if (!QFileInfo(path).isFile())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EReadError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    FileSize = file.size();
    TChunkMgr chunks(file);
    try {
        if (chunks.FindChunk("INFO"))
            CacheKey = FromAnsi(chunks.ReadText());
    } catch (const EReadError&) {
        // A damaged cache is a stale one: no key matches it, so the pictures are rebuilt.
        ImagingLog(QStringLiteral("TZTImageCache.Open: damaged %1").arg(path));
        CacheKey.clear();
    }
}

// The whole file is built in memory first, so a failure while encoding leaves the file on disk
// untouched.
bool TZTImageCache::Save()
{
    try {
        QByteArray bytes;
        {
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::ReadWrite);
            TChunkMgr chunks(buffer);
            const auto writeHeader = [&](qint32 size) {
                chunks.WriteBuffer("CACH", 4);
                chunks.WriteInteger(size);
                chunks.WriteSmallInt(1);
            };
            // The length is not known yet, so a zero holds its place; the same fields are written
            // over it once the chunks are done.
            writeHeader(0);
            TChunkHeader info;
            std::memcpy(info.Id, "INFO", 4);
            const qint64 start = buffer.pos();
            chunks.WriteChunkHeader(info);
            chunks.WriteText(ToAnsi(CacheKey));
            chunks.EndChunk(start, info);
            // A picture not held gets no chunk, and a later LoadBitmap for it from this file gives
            // false.
            if (!FullBitmap.empty())
                writeImageChunk(chunks, "FULL", FullBitmap, Encoding, Quality);
            if (!FilteredBitmap.empty())
                writeImageChunk(chunks, "FILT", FilteredBitmap, Encoding, Quality);
            if (buffer.size() > std::numeric_limits<qint32>::max())
                return false; // the header cannot hold the length
            const qint64 end = buffer.pos();
            buffer.seek(0);
            writeHeader(qint32(end));
        }
        QString error;
        if (!SafeFileWriter::writeFile(ExpandToNativePath(FileName), bytes, &error)) {
            ImagingLog(QStringLiteral("TZTImageCache.Save: %1 %2").arg(FileName, error));
            return false;
        }
        // Matches the file just written, so LoadBitmap keeps the pictures in memory instead of
        // decoding them again.
        FileSize = bytes.size();
        return true;
    } catch (const std::exception& e) {
        ImagingLog(QStringLiteral("TZTImageCache.Save: %1 %2")
                       .arg(FileName, QString::fromLocal8Bit(e.what())));
    } catch (...) {
    }
    return false;
}

bool TZTImageCache::LoadBitmap(const QString& chunkName, const QString& key)
{
    Bitmap32* bitmap = nullptr;
    if (chunkName == QLatin1String("FULL"))
        bitmap = &FullBitmap;
    else if (chunkName == QLatin1String("FILT"))
        bitmap = &FilteredBitmap;
    else
        return false;
    // Compared before the disk is touched, so a request under another key costs no file access.
    if (key != CacheKey)
        return false;
    const QString path = ExpandToNativePath(FileName);
    if (!bitmap->empty() && currentFileSize(path) == FileSize)
        return true;
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        FileSize = file.size();
        TChunkMgr chunks(file);
        // Someone may have written the file since it was opened: its own key decides.
        if (!chunks.FindChunk("INFO") || FromAnsi(chunks.ReadText()) != key)
            return false;
        if (!chunks.FindChunk(chunkName.toLatin1()))
            return false;
        // Decoded into a bitmap of its own, so an exception in the middle leaves the member
        // picture as it was.
        Bitmap32 loaded;
        chunks.ReadImage(loaded);
        *bitmap = std::move(loaded);
        return !bitmap->empty();
    } catch (...) {
        // An unreadable or damaged file is simply a miss to the caller.
        return false;
    }
}

// Frees only the pictures; key and file size stay, so LoadBitmap can fetch them from the file
// again.
void TZTImageCache::Clear()
{
    FullBitmap.setSize(0, 0);
    FilteredBitmap.setSize(0, 0);
}

} // namespace albumen
