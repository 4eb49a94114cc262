#include "foundation/files/Mask32.h"

#include "foundation/files/ChunkMgr.h"

#include <QFile>
#include <QSaveFile>

#include <bzlib.h>

namespace albumen {
namespace {

constexpr int kHeaderSize = 19;
// A map larger than this (16384 x 16384) is taken for a damaged record.
constexpr qint64 kMaxMaskBytes = qint64(1) << 28;

} // namespace

void SaveMaskRecord(const ByteMap& map, QIODevice& stream)
{
    TChunkMgr chunks(stream);
    const qint64 start = stream.pos();
    auto writeHeader = [&](qint32 size) {
        chunks.WriteBuffer("MASK", 4);
        chunks.WriteInteger(size);
        chunks.WriteSmallInt(256);
        chunks.WriteInteger(map.width());
        chunks.WriteInteger(map.height());
        const quint8 one = 1;
        chunks.WriteBuffer(&one, 1);
    };
    writeHeader(0);
    if (map.width() > 0 && map.height() > 0) {
        const auto sourceLength = static_cast<unsigned int>(map.byteCount());
        // bzip2's documented worst case: 1% plus 600 bytes.
        unsigned int packedLength = sourceLength + sourceLength / 100 + 601;
        QByteArray packed(qsizetype(packedLength), '\0');
        const int rc = BZ2_bzBuffToBuffCompress(packed.data(), &packedLength,
            reinterpret_cast<char*>(const_cast<std::uint8_t*>(map.bits())), sourceLength, 9, 0, 0);
        if (rc != BZ_OK)
            throw EWriteError();
        chunks.WriteInteger(qint32(packedLength));
        chunks.WriteBuffer(packed.constData(), packedLength);
    }
    const qint64 end = stream.pos();
    if (!stream.seek(start))
        throw EWriteError();
    writeHeader(qint32(end - start - kHeaderSize));
    if (!stream.seek(end))
        throw EWriteError();
}

void LoadMaskRecord(ByteMap& map, QIODevice& stream)
{
    TChunkMgr chunks(stream);
    char id[4];
    chunks.ReadBuffer(id, 4);
    if (!TChunkMgr::SameId(id, "MASK"))
        throw EReadError(QStringLiteral("Invalid MASK detected"));
    chunks.ReadInteger();
    chunks.ReadSmallInt();
    const qint32 width = chunks.ReadInteger();
    const qint32 height = chunks.ReadInteger();
    quint8 flag;
    chunks.ReadBuffer(&flag, 1);
    if (width < 0 || height < 0 || qint64(width) * height > kMaxMaskBytes)
        throw EReadError(QStringLiteral("Invalid MASK detected"));
    if (width == 0 || height == 0) {
        map.setSize(width, height);
        return;
    }
    const qint32 packedLength = chunks.ReadInteger();
    if (packedLength <= 0 || packedLength > chunks.Remaining())
        throw EReadError();
    QByteArray packed(packedLength, '\0');
    chunks.ReadBuffer(packed.data(), packedLength);
    ByteMap result(width, height);
    auto outLength = static_cast<unsigned int>(result.byteCount());
    const int rc = BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(result.bits()), &outLength,
        packed.data(), unsigned(packedLength), 0, 0);
    // A stream that ends early would leave part of the map undefined, and one that is
    // longer than the map belongs to another picture: both refuse the record.
    if (rc != BZ_OK || outLength != result.byteCount())
        throw EReadError(QStringLiteral("Invalid MASK data (bzip2 error %1)").arg(rc));
    map = std::move(result);
}

void TMask32::SaveToStream(QIODevice& stream) const
{
    SaveMaskRecord(*this, stream);
}

void TMask32::LoadFromStream(QIODevice& stream)
{
    LoadMaskRecord(*this, stream);
}

void TMask32::SaveToFile(const QString& fileName) const
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EWriteError();
    SaveToStream(file);
    if (!file.commit())
        throw EWriteError();
}

void TMask32::LoadFromFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EReadError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    LoadFromStream(file);
}

} // namespace albumen
