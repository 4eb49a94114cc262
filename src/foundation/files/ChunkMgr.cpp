/*
 * Reads and writes a stream of chunks, each a 4-byte id, a 32-bit payload size and the payload,
 * together with the numbers, texts and pictures stored inside. The value methods go through
 * ReadBuffer and WriteBuffer, which turn short transfers into exceptions. Writers note a chunk's
 * start, write a header and the payload, then let EndChunk fill in the size. Readers move from
 * header to header; the header last read sets the chunk end that later bounds a compressed
 * picture.
 */
#include "foundation/files/ChunkMgr.h"

#include "platform/bitmap/Bitmap32.h"
#include "platform/bitmap/ImageCodec.h"
#include "platform/bitmap/ImageFileError.h"
#include "platform/bitmap/JpegCodec.h"

#include <QBuffer>
#include <QIODevice>
#include <QImage>
#include <QImageReader>
#include <QtEndian>

#include <climits>
#include <cstring>

namespace albumen {
namespace {

// A picture bigger than this is refused before any memory is taken for it.
constexpr qint64 kMaxRawPixels = qint64(1) << 28;

// These are the low halves of a width whose two stored bytes ReadImage would take for something
// else: 0 for the empty picture, 0x4D42 for "BM", 0x5089 for PNG and 0xD8FF for JPEG. Width 19778
// (0x4D42) is one such case, and so is 65536, whose low half is 0.
bool isAmbiguousRawWidth(int width)
{
    const quint16 low = quint16(width & 0xFFFF);
    return low == 0 || low == 0x4D42 || low == 0x5089 || low == 0xD8FF;
}

QByteArray bmp32Of(const QImage& image)
{
    const int w = image.width();
    const int h = image.height();
    const qint64 pixelBytes = qint64(w) * h * 4;
    QByteArray out;
    // The 54 bytes are the 14-byte file header and the 40-byte info header. A 2 x 2 picture takes
    // 54 + 16 = 70 bytes; rows of 4-byte pixels need no padding.
    out.reserve(int(54 + pixelBytes));
    auto le16 = [&out](quint16 v) { out.append(char(v & 0xFF)).append(char(v >> 8)); };
    auto le32 = [&out](quint32 v) {
        for (int i = 0; i < 4; ++i)
            out.append(char((v >> (8 * i)) & 0xFF));
    };
    out.append("BM", 2);
    le32(quint32(54 + pixelBytes));
    le32(0);
    le32(54);
    le32(40);
    le32(quint32(w));
    le32(quint32(h)); // bottom-up rows, as every BMP reader expects
    le16(1);
    le16(32);
    le32(0); // uncompressed
    le32(quint32(pixelBytes));
    le32(2835);
    le32(2835);
    le32(0);
    le32(0);
    for (int y = h - 1; y >= 0; --y)
        out.append(reinterpret_cast<const char*>(image.constScanLine(y)), w * 4);
    return out;
}

// Our own 32-bit BMP blobs carry the alpha bytes in the fourth byte of each pixel; the
// stock BMP reader drops them. A picture whose alpha bytes are all 0 came from a writer
// that left them unused and is opaque.
bool readBmp32(const QByteArray& data, QImage& image)
{
    if (data.size() < 54)
        return false;
    const auto* p = reinterpret_cast<const uchar*>(data.constData());
    const quint32 offset = qFromLittleEndian<quint32>(p + 10);
    const qint32 width = qFromLittleEndian<qint32>(p + 18);
    const qint32 height = qFromLittleEndian<qint32>(p + 22);
    const quint16 bits = qFromLittleEndian<quint16>(p + 28);
    const quint32 compression = qFromLittleEndian<quint32>(p + 30);
    // A false result here is not yet an error: ReadImage then hands the same bytes to the general
    // BMP decoder.
    if (bits != 32 || compression != 0 || width <= 0 || height == 0 || height == INT_MIN)
        return false;
    const qint64 rows = std::abs(qint64(height));
    // The pixel cap has to be tested first. Two 31-bit sides can multiply to nearly 2^62, and only
    // a product within the cap can be multiplied by 4 without overflowing 64 bits.
    if (qint64(width) * rows > kMaxRawPixels || offset + qint64(width) * rows * 4 > data.size())
        return false;
    image = QImage(width, int(rows), QImage::Format_ARGB32);
    if (image.isNull())
        return false;
    bool anyAlpha = false;
    for (qint64 y = 0; y < rows; ++y) {
        // A positive height means the bottom row is stored first: with 3 rows, target row 0 comes
        // from stored row 2. A negative height means top row first, so the rows are taken as they
        // stand.
        const qint64 sourceRow = height > 0 ? rows - 1 - y : y;
        auto* target = reinterpret_cast<quint32*>(image.scanLine(int(y)));
        std::memcpy(target, p + offset + sourceRow * width * 4, size_t(width) * 4);
        // The scan ends at the first non-zero alpha byte, since one is enough to show that the
        // writer used the channel.
        for (int x = 0; x < width && !anyAlpha; ++x)
            anyAlpha = (target[x] >> 24) != 0;
    }
    if (!anyAlpha)
        for (int y = 0; y < image.height(); ++y) {
            auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
            for (int x = 0; x < width; ++x)
                row[x] |= 0xFF000000u;
        }
    return true;
}

// The picture size a JPEG or PNG blob claims in its header; invalid when it cannot be told.
QSize claimedSize(const QByteArray& data, quint8 signature)
{
    if (signature == 0xFF) {
        try {
            const JpegInfo info = readJpegInfo(data);
            return {info.width, info.height};
        } catch (const ImageFileError&) {
            return {};
        }
    }
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    // The format is fixed and detection switched off, so the size comes from the PNG reader
    // whatever else the bytes resemble. Asking for the size does not decode the pixels.
    QImageReader reader(&buffer, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.size();
}

} // namespace

// The stream is held by reference and not owned; it must outlive this object.
TChunkMgr::TChunkMgr(QIODevice& stream) : m_stream(stream)
{
}

// A text shorter than maxCount leaves the remaining bytes of id as they were, and a negative
// maxCount copies nothing.
void TChunkMgr::CopyId(char* id, int maxCount, const QByteArray& text)
{
    const int n = std::min<int>(maxCount, int(text.size()));
    std::memcpy(id, text.constData(), size_t(std::max(n, 0)));
}

// Compares only as many bytes as the text has, so an empty text matches any buffer and a text
// longer than the buffer must not be passed.
bool TChunkMgr::SameId(const char* buffer, const QByteArray& text)
{
    return std::memcmp(buffer, text.constData(), size_t(text.size())) == 0;
}

// Positions form a stack, so chunks can be nested: the innermost start is popped first and handed
// to EndChunk.
void TChunkMgr::BeginChunk()
{
    m_positions.push_back(m_stream.pos());
}

qint64 TChunkMgr::PopPosition()
{
    if (m_positions.empty())
        throw EReadError(QStringLiteral("Chunk position stack is empty"));
    const qint64 position = m_positions.back();
    m_positions.pop_back();
    return position;
}

void TChunkMgr::WriteChunkHeader(const TChunkHeader& header)
{
    WriteBuffer(header.Id, 4);
    WriteInteger(header.Size);
}

// Expects a header to have been written at start already, as a placeholder of 8 bytes that is
// overwritten here. With start 100 and the stream at 128 the size becomes 20. The stream must be
// seekable and is put back at the end, so that the next write follows the payload.
void TChunkMgr::EndChunk(qint64 start, TChunkHeader& header)
{
    const qint64 end = m_stream.pos();
    header.Size = qint32(end - start - 8);
    if (!m_stream.seek(start))
        throw EWriteError();
    WriteChunkHeader(header);
    if (!m_stream.seek(end))
        throw EWriteError();
}

// The tag's bytes are consumed even when they differ; a stream with too few bytes left throws
// instead of returning false.
bool TChunkMgr::CheckTag(const QByteArray& tag)
{
    QByteArray buffer(tag.size(), '\0');
    ReadBuffer(buffer.data(), buffer.size());
    return buffer == tag;
}

qint64 TChunkMgr::Remaining() const
{
    return std::max<qint64>(m_stream.size() - m_stream.pos(), 0);
}

bool TChunkMgr::ReadChunkHeader()
{
    // A chunk whose empty payload ends the stream is still a chunk: read whenever the
    // whole header is there.
    if (m_stream.pos() + 8 > m_stream.size())
        return false;
    ReadBuffer(Header.Id, 4);
    Header.Size = ReadInteger();
    // The size is checked before anyone relies on it, so a payload accepted here lies wholly
    // within the stream.
    if (Header.Size < 0 || Header.Size > Remaining())
        throw EReadError();
    m_chunkEnd = m_stream.pos() + Header.Size;
    return true;
}

// Searches from offset 10 whatever the current position, and steps over whole payloads, so chunks
// nested in another chunk are not found. On success the stream stands at the first payload byte
// and Header describes the chunk. Unlike ReadChunkHeader, it throws when the stream ends in the
// middle of a header.
bool TChunkMgr::FindChunk(const QByteArray& id)
{
    if (m_stream.size() < 10 || !m_stream.seek(10))
        return false;
    while (m_stream.pos() < m_stream.size()) {
        ReadBuffer(Header.Id, 4);
        Header.Size = ReadInteger();
        if (Header.Size < 0 || Header.Size > Remaining())
            throw EReadError();
        m_chunkEnd = m_stream.pos() + Header.Size;
        if (SameId(Header.Id, id))
            return true;
        if (!m_stream.seek(m_chunkEnd))
            return false;
    }
    return false;
}

// Counts from the current position, so it belongs right after the header, before any payload is
// read. For the last chunk it returns false and does not move: at position 50 with size 30 in an
// 80-byte stream there is nothing beyond to go to.
bool TChunkMgr::SkipChunk()
{
    if (Header.Size < 0 || m_stream.pos() + Header.Size >= m_stream.size())
        return false;
    return m_stream.seek(m_stream.pos() + Header.Size);
}

void TChunkMgr::ReadBuffer(void* buffer, qint64 count)
{
    // Testing the count before reading means that a request beyond the end consumes nothing.
    if (count < 0 || count > Remaining())
        throw EReadError();
    if (count > 0 && m_stream.read(static_cast<char*>(buffer), count) != count)
        throw EReadError();
}

void TChunkMgr::WriteBuffer(const void* buffer, qint64 count)
{
    if (count > 0 && m_stream.write(static_cast<const char*>(buffer), count) != count)
        throw EWriteError();
}

bool TChunkMgr::ReadBool()
{
    quint8 b = 0;
    ReadBuffer(&b, 1);
    return b != 0;
}

void TChunkMgr::WriteBool(bool value)
{
    const quint8 b = value ? 1 : 0;
    WriteBuffer(&b, 1);
}

template <typename T>
T TChunkMgr::readLittle()
{
    // Values pass through a byte array so that the stored order is little-endian on every
    // processor and no aligned address is needed.
    uchar b[sizeof(T)];
    ReadBuffer(b, sizeof(T));
    return qFromLittleEndian<T>(b);
}

template <typename T>
void TChunkMgr::writeLittle(T value)
{
    uchar b[sizeof(T)];
    qToLittleEndian(value, b);
    WriteBuffer(b, sizeof(T));
}

qint16 TChunkMgr::ReadSmallInt()
{
    return readLittle<qint16>();
}

void TChunkMgr::WriteSmallInt(qint16 value)
{
    writeLittle(value);
}

qint32 TChunkMgr::ReadInteger()
{
    return readLittle<qint32>();
}

void TChunkMgr::WriteInteger(qint32 value)
{
    writeLittle(value);
}

float TChunkMgr::ReadSingle()
{
    return readLittle<float>();
}

void TChunkMgr::WriteSingle(float value)
{
    writeLittle(value);
}

double TChunkMgr::ReadDouble()
{
    return readLittle<double>();
}

void TChunkMgr::WriteDouble(double value)
{
    writeLittle(value);
}

QByteArray TChunkMgr::ReadText(bool scrambled)
{
    const qint32 length = ReadInteger();
    // The length is compared with what is left before the buffer is allocated, so a damaged length
    // cannot ask for more memory than the stream has bytes.
    if (length < 0 || length > Remaining())
        throw EReadError();
    QByteArray text(length, '\0');
    ReadBuffer(text.data(), length);
    // Exclusive-or with the same byte undoes itself, so this loop and the one in WriteText are
    // identical.
    if (scrambled)
        for (char& c : text)
            c = char(quint8(c) ^ ScrambleByte);
    return text;
}

void TChunkMgr::WriteText(const QByteArray& text, bool scrambled)
{
    WriteInteger(qint32(text.size()));
    if (!scrambled) {
        WriteBuffer(text.constData(), text.size());
        return;
    }
    // Scrambling works on a copy because the caller's text must stay as it is.
    QByteArray copy = text;
    for (char& c : copy)
        c = char(quint8(c) ^ ScrambleByte);
    WriteBuffer(copy.constData(), copy.size());
}

QString TChunkMgr::ReadWideText()
{
    // The count is in 16-bit units, not bytes: "ab" is stored as 2 followed by 61 00 62 00. It is
    // widened before doubling so that a large count cannot overflow the test.
    const qint32 count = ReadInteger();
    if (count < 0 || qint64(count) * 2 > Remaining())
        throw EReadError();
    QByteArray bytes(qsizetype(count) * 2, '\0');
    ReadBuffer(bytes.data(), bytes.size());
    QString text(count, Qt::Uninitialized);
    for (qint32 i = 0; i < count; ++i)
        text[i] = QChar(qFromLittleEndian<quint16>(bytes.constData() + 2 * i));
    return text;
}

void TChunkMgr::WriteWideText(const QString& text)
{
    WriteInteger(qint32(text.size()));
    QByteArray bytes(text.size() * 2, '\0');
    for (qsizetype i = 0; i < text.size(); ++i)
        qToLittleEndian<quint16>(text[i].unicode(), bytes.data() + 2 * i);
    WriteBuffer(bytes.constData(), bytes.size());
}

qint64 TChunkMgr::imageLimit() const
{
    // The chunk end counts only while it lies ahead of the position. Once the stream has moved
    // past it, or when no header was read, the end of the stream is the limit.
    const qint64 pos = m_stream.pos();
    if (m_chunkEnd > pos && m_chunkEnd <= m_stream.size())
        return m_chunkEnd;
    return m_stream.size();
}

// The layout is a 16-bit master alpha followed by the picture, whose first two bytes decide its
// kind. They are only peeked at, because they belong to the blob or to the raw width and are read
// again there. A compressed picture or BMP takes everything up to imageLimit(), so it has to be
// the last item in its chunk; a raw picture takes just its own pixels.
void TChunkMgr::ReadImage(Bitmap32& bitmap)
{
    const qint16 masterAlpha = ReadSmallInt();
    const QByteArray signature = m_stream.peek(2);
    if (signature.size() < 2)
        throw EReadError();
    const quint8 b0 = quint8(signature[0]);
    const quint8 b1 = quint8(signature[1]);
    if (b0 == 0 && b1 == 0) {
        // Consumes the two zero bytes that WriteImage stores for an empty picture, leaving the
        // stream behind them.
        ReadSmallInt();
        bitmap.setSize(0, 0);
    } else if ((b0 == 0xFF && b1 == 0xD8) || (b0 == 0x89 && b1 == 0x50)
        || (b0 == 0x42 && b1 == 0x4D)) {
        // The decoder sees the chunk's own bytes only, never what follows the blob.
        const qint64 length = imageLimit() - m_stream.pos();
        QByteArray data(length, '\0');
        ReadBuffer(data.data(), length);
        // A few header bytes can claim gigabytes of pixels; the decoders would take that
        // memory before finding that the data is missing. A Huffman-coded JPEG spends at
        // least one bit per 8x8 block (512 pixels a byte), a PNG at most 8256 pixels a byte
        // (1-bit rows, deflate at most 1032:1); the limits leave room above both. BMP
        // headers are checked whole, before any decoder sees them.
        QSize claimed;
        try {
            claimed = b0 == 0x42 ? checkBmpHeader(data) : claimedSize(data, b0);
        } catch (const ImageFileError& e) {
            throw EReadError(
                QStringLiteral("Invalid image data: %1").arg(QString::fromUtf8(e.what())));
        }
        // The floor of 4194304 pixels lets small files through: a 1000-byte JPEG would get only
        // 4096000 from its length and is given the floor, while a 1000-byte PNG gets 16384000.
        const qint64 limit = b0 == 0x42
            ? kMaxRawPixels
            : std::min(kMaxRawPixels,
                std::max<qint64>(qint64(1) << 22, length * (b0 == 0xFF ? 4096 : 16384)));
        if (claimed.isValid() && qint64(claimed.width()) * claimed.height() > limit)
            throw EReadError();
        QImage image;
        // Uncompressed 32-bit BMPs are taken here to keep their alpha; other BMPs go on to the
        // decoder below.
        if (b0 == 0x42 && readBmp32(data, image)) {
            bitmap.assignImage(image);
        } else {
            try {
                Bitmap32 decoded = decodeImage(data,
                    b0 == 0xFF       ? ImageKind::Jpeg
                        : b0 == 0x89 ? ImageKind::Png
                                     : ImageKind::Bmp);
                bitmap.takeOver(decoded);
            } catch (const ImageFileError& e) {
                throw EReadError(
                    QStringLiteral("Invalid image data: %1").arg(QString::fromUtf8(e.what())));
            }
        }
    } else {
        const qint32 width = ReadInteger();
        const qint32 height = ReadInteger();
        // As in readBmp32, the pixel cap comes before the multiplication by 4, which could
        // otherwise overflow.
        if (width <= 0 || height <= 0 || qint64(width) * height > kMaxRawPixels
            || qint64(width) * height * 4 > Remaining())
            throw EReadError();
        bitmap.setSize(width, height);
        for (int y = 0; y < height; ++y)
            ReadBuffer(bitmap.scanLine(y), qint64(width) * 4);
    }
    // A stored value outside the range is pulled to the nearest end: -1 becomes 0 and 300 becomes
    // 255.
    bitmap.setMasterAlpha(unsigned(std::clamp<int>(masterAlpha, 0, 255)));
    bitmap.setDrawMode(DrawMode::Blend);
}

// Writes the form ReadImage expects. The alpha flag matters only for PNG and jpegQuality only for
// JPEG. An empty or null bitmap becomes four zero bytes, master alpha and marker. The master alpha
// goes out before the picture is encoded, so after an exception the stream may already hold those
// two bytes.
void TChunkMgr::WriteImage(const Bitmap32* bitmap, bool alpha, int jpegQuality, int kind)
{
    if (!bitmap || bitmap->empty()) {
        WriteSmallInt(0);
        WriteSmallInt(0);
        return;
    }
    WriteSmallInt(qint16(bitmap->masterAlpha()));
    // A raw payload is told apart from the other kinds by its first two bytes, the low
    // half of the width; where those collide with a signature, BMP keeps the picture intact.
    if (kind == ImageKindRaw && isAmbiguousRawWidth(bitmap->width()))
        kind = ImageKindBmp;
    const QImage& image = bitmap->image();
    switch (kind) {
    case ImageKindRaw:
        WriteInteger(bitmap->width());
        WriteInteger(bitmap->height());
        for (int y = 0; y < bitmap->height(); ++y)
            WriteBuffer(bitmap->scanLine(y), qint64(bitmap->width()) * 4);
        return;
    case ImageKindBmp: {
        const QByteArray bmp = bmp32Of(image);
        WriteBuffer(bmp.constData(), bmp.size());
        return;
    }
    case ImageKindPng:
    case ImageKindJpeg: {
        QByteArray data;
        try {
            if (kind == ImageKindJpeg) {
                data = encodeImage(*bitmap, ImageKind::Jpeg, std::clamp(jpegQuality, 1, 100));
            } else if (alpha) {
                data = encodeImage(*bitmap, ImageKind::Png);
            } else {
                // The alpha is made opaque on a copy, since the caller's bitmap is const and must
                // keep its own.
                Bitmap32 opaque(*bitmap);
                opaque.resetAlpha(255);
                data = encodeImage(opaque, ImageKind::Png);
            }
        } catch (const ImageFileError&) {
            throw EWriteError();
        }
        WriteBuffer(data.constData(), data.size());
        return;
    }
    default:
        throw EWriteError();
    }
}

} // namespace albumen
