#include "foundation/files/Mask32.h"

#include "foundation/files/ChunkMgr.h"
#include "platform/files/SafeFileWriter.h"

#include <QFile>

#include <bzlib.h>

#include <algorithm>
#include <vector>

namespace albumen {
namespace {

constexpr int kHeaderSize = 19;
// A map larger than this (16384 x 16384) is taken for a damaged record.
constexpr qint64 kMaxMaskBytes = qint64(1) << 28;

// The map bytes of a record's bzip2 stream. The header's size is only a bound: the buffer
// grows with what the stream really gives, so a damaged record claiming a huge map costs no
// more memory than its data decodes to. A stream that gives fewer or more bytes than the map
// holds refuses the record (a short one would leave part of the map undefined, a longer one
// belongs to another picture).
std::vector<std::uint8_t> unpackMask(QByteArray& packed, std::size_t expected)
{
    bz_stream stream{};
    int rc = BZ2_bzDecompressInit(&stream, 0, 0);
    if (rc != BZ_OK)
        throw EReadError(QStringLiteral("Invalid MASK data (bzip2 error %1)").arg(rc));
    struct End {
        bz_stream& s;
        ~End() { BZ2_bzDecompressEnd(&s); }
    } end{stream};
    stream.next_in = packed.data();
    stream.avail_in = unsigned(packed.size());
    std::vector<std::uint8_t> bytes;
    constexpr std::size_t FirstStep = std::size_t(1) << 16;
    char spill = 0; // where a byte beyond the map would go
    std::size_t produced = 0;
    do {
        if (produced == bytes.size() && bytes.size() < expected)
            bytes.resize(std::min(expected, std::max(FirstStep, bytes.size() * 2)));
        const bool full = produced == bytes.size();
        stream.next_out = full ? &spill : reinterpret_cast<char*>(bytes.data() + produced);
        stream.avail_out
            = full ? 1u : unsigned(std::min<std::size_t>(bytes.size() - produced, 1u << 30));
        const unsigned before = stream.avail_out;
        rc = BZ2_bzDecompress(&stream);
        if (full && stream.avail_out == 0) {
            rc = BZ_DATA_ERROR; // more data than the map holds
            break;
        }
        produced += before - stream.avail_out;
        if (rc == BZ_OK && stream.avail_in == 0 && stream.avail_out != 0)
            rc = BZ_UNEXPECTED_EOF; // the stream stops before its end
    } while (rc == BZ_OK);
    if (rc != BZ_STREAM_END || produced != expected)
        throw EReadError(QStringLiteral("Invalid MASK data (bzip2 error %1)").arg(rc));
    return bytes;
}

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
    std::vector<std::uint8_t> bytes = unpackMask(packed, std::size_t(width) * std::size_t(height));
    map = ByteMap::fromBytes(width, height, std::move(bytes));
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
    SafeFileWriter file(fileName);
    if (!file.open())
        throw EWriteError();
    SaveToStream(file.device());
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
