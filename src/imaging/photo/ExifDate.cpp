#include "imaging/photo/ExifDate.h"

#include "platform/bitmap/BoundedSourceDevice.h"
#include "platform/bitmap/ImageFileError.h"
#include "platform/bitmap/JpegSegments.h"
#include "platform/bitmap/PictureSource.h"

#include <QBuffer>
#include <QFile>

#include <cstdint>
#include <optional>

namespace albumen {

namespace {

class TiffReader {
public:
    TiffReader(const char* data, qsizetype size, bool littleEndian)
        : data_(reinterpret_cast<const std::uint8_t*>(data)),
          size_(size),
          little_(littleEndian)
    {
    }
    std::optional<std::uint32_t> u16(qsizetype at) const
    {
        if (at < 0 || at + 2 > size_)
            return std::nullopt;
        return little_ ? std::uint32_t(data_[at] | data_[at + 1] << 8)
                       : std::uint32_t(data_[at] << 8 | data_[at + 1]);
    }
    std::optional<std::uint32_t> u32(qsizetype at) const
    {
        if (at < 0 || at + 4 > size_)
            return std::nullopt;
        const std::uint32_t b0 = data_[at], b1 = data_[at + 1], b2 = data_[at + 2],
                            b3 = data_[at + 3];
        return little_ ? b0 | b1 << 8 | b2 << 16 | b3 << 24 : b3 | b2 << 8 | b1 << 16 | b0 << 24;
    }
    // The ASCII value of a tag in the directory at `ifd`, or the value of a LONG tag as
    // offset when `offset` is given.
    std::optional<QByteArray> ascii(qsizetype ifd, std::uint32_t tag) const
    {
        const auto entry = find(ifd, tag);
        if (!entry)
            return std::nullopt;
        const auto type = u16(*entry + 2), count = u32(*entry + 4);
        if (!type || !count || *type != 2 || *count == 0 || *count > 64)
            return std::nullopt;
        qsizetype at = *entry + 8;
        if (*count > 4) {
            const auto offset = u32(*entry + 8);
            if (!offset)
                return std::nullopt;
            at = qsizetype(*offset);
        }
        if (at + qsizetype(*count) > size_)
            return std::nullopt;
        return QByteArray(reinterpret_cast<const char*>(data_ + at), qsizetype(*count));
    }
    // The value of a SHORT tag held in the entry itself.
    std::optional<std::uint32_t> shortValue(qsizetype ifd, std::uint32_t tag) const
    {
        const auto entry = find(ifd, tag);
        if (!entry)
            return std::nullopt;
        const auto type = u16(*entry + 2), count = u32(*entry + 4);
        if (!type || !count || *type != 3 || *count < 1)
            return std::nullopt;
        return u16(*entry + 8);
    }
    std::optional<std::uint32_t> longValue(qsizetype ifd, std::uint32_t tag) const
    {
        const auto entry = find(ifd, tag);
        if (!entry)
            return std::nullopt;
        return u32(*entry + 8);
    }

private:
    std::optional<qsizetype> find(qsizetype ifd, std::uint32_t tag) const
    {
        const auto count = u16(ifd);
        if (!count)
            return std::nullopt;
        for (std::uint32_t i = 0; i < *count; ++i) {
            const qsizetype entry = ifd + 2 + qsizetype(i) * 12;
            const auto id = u16(entry);
            if (!id || entry + 12 > size_)
                return std::nullopt;
            if (*id == tag)
                return entry;
        }
        return std::nullopt;
    }
    const std::uint8_t* data_;
    qsizetype size_;
    bool little_;
};

QDateTime parseExifDate(const QByteArray& text)
{
    // "YYYY:MM:DD HH:MM:SS", often padded or blank when the camera had no clock.
    QDateTime date = QDateTime::fromString(
        QString::fromLatin1(text.left(19)), QStringLiteral("yyyy:MM:dd HH:mm:ss"));
    return date.isValid() ? date : QDateTime();
}

QDateTime dateFromTiff(const char* data, qsizetype size)
{
    if (size < 8 || !data)
        return {};
    bool little;
    if (data[0] == 'I' && data[1] == 'I')
        little = true;
    else if (data[0] == 'M' && data[1] == 'M')
        little = false;
    else
        return {};
    TiffReader tiff(data, size, little);
    const auto first = tiff.u32(4);
    if (!first)
        return {};
    if (const auto exifIfd = tiff.longValue(qsizetype(*first), 0x8769)) {
        if (const auto original = tiff.ascii(qsizetype(*exifIfd), 0x9003)) {
            const QDateTime date = parseExifDate(*original);
            if (date.isValid())
                return date;
        }
    }
    if (const auto dateTime = tiff.ascii(qsizetype(*first), 0x0132))
        return parseExifDate(*dateTime);
    return {};
}

// The TIFF block of the EXIF APP1 segment (after "Exif\0\0"), or an empty view. A segment
// cut short by the end of the bytes gives what is there: the TIFF reader checks every
// offset against it.
QByteArrayView exifTiff(const QByteArray& head)
{
    QBuffer buffer;
    buffer.setData(head);
    buffer.open(QIODevice::ReadOnly);
    QByteArrayView tiff;
    walkJpegSegments(buffer, [&](const JpegSegment& segment, QIODevice& in) {
        if (segment.marker == 0xDA)
            return JpegWalkStep::Stop; // the picture data starts: no EXIF segment before it
        if (segment.marker != 0xE1 || segment.available <= 6)
            return JpegWalkStep::Next;
        const qint64 body = in.pos();
        if (head.mid(body, 6) != QByteArray("Exif\0\0", 6))
            return JpegWalkStep::Next;
        tiff = QByteArrayView(head.constData() + body + 6, segment.available - 6);
        return JpegWalkStep::Stop;
    });
    return tiff;
}

std::optional<TiffReader> tiffReader(QByteArrayView tiff)
{
    if (tiff.size() < 8)
        return std::nullopt;
    if (tiff[0] == 'I' && tiff[1] == 'I')
        return TiffReader(tiff.data(), tiff.size(), true);
    if (tiff[0] == 'M' && tiff[1] == 'M')
        return TiffReader(tiff.data(), tiff.size(), false);
    return std::nullopt;
}

} // namespace

QDateTime ReadExifDateTaken(const QByteArray& head)
{
    const QByteArrayView tiff = exifTiff(head);
    return dateFromTiff(tiff.data(), tiff.size());
}

int ReadExifOrientation(const QByteArray& head)
{
    const auto tiff = tiffReader(exifTiff(head));
    if (!tiff)
        return 0;
    const auto first = tiff->u32(4);
    if (!first)
        return 0;
    const auto value = tiff->shortValue(qsizetype(*first), 0x0112);
    return value && *value >= 1 && *value <= 8 ? int(*value) : 0;
}

int ReadExifOrientationOfFile(const QString& fileName)
{
    try {
        const PictureSource source(fileName);
        BoundedSourceDevice file(source, source.size());
        file.open(QIODevice::ReadOnly);
        return ReadExifOrientation(readJpegHeaderSegments(file));
    } catch (const ImageFileError&) {
        return 0;
    }
}

QString OrientationFromExif(int exifOrientation)
{
    // The EXIF values say how the stored picture must be turned and mirrored to stand
    // upright; our text names which source edge lies at the shown top, right, bottom and
    // left (a turn clockwise first, then a mirror left to right).
    switch (exifOrientation) {
    case 2:
        return QStringLiteral("0321"); // mirrored left to right
    case 3:
        return QStringLiteral("2301"); // a half turn
    case 4:
        return QStringLiteral("2103"); // mirrored top to bottom
    case 5:
        return QStringLiteral("3210"); // transposed
    case 6:
        return QStringLiteral("3012"); // a quarter turn clockwise
    case 7:
        return QStringLiteral("1032"); // transversed
    case 8:
        return QStringLiteral("1230"); // a quarter turn counter-clockwise
    default:
        return QStringLiteral("0123");
    }
}

} // namespace albumen
