#include "platform/bitmap/ImageCodec.h"

#include "platform/bitmap/DecodeMemory.h"
#include "platform/bitmap/DecodeWatch.h"
#include "platform/bitmap/ImageFileError.h"
#include "platform/bitmap/JpegCodec.h"
#include "platform/bitmap/PcxReader.h"
#include "platform/bitmap/PictureClaims.h"
#include "platform/bitmap/PngReader.h"
#include "platform/bitmap/PsdReader.h"
#include "platform/bitmap/Resampler.h"
#include "platform/bitmap/TgaReader.h"
#include "platform/bitmap/TiffDirectory.h"
#include "platform/bitmap/TiffReader.h"
#include "platform/files/SafeFileWriter.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>

namespace albumen {

namespace {

Bitmap32 decodeWhole(const QByteArray& data, ImageKind kind, QSize wanted);
Bitmap32 madeSmall(Bitmap32 picture, QSize wanted);
bool pngIsInterlaced(const QByteArray& data);

const char* qtFormatName(ImageKind kind)
{
    switch (kind) {
    case ImageKind::Png:
        return "png";
    case ImageKind::Bmp:
        return "bmp";
    case ImageKind::Gif:
        return "gif";
    case ImageKind::Tiff:
        return "tiff";
    case ImageKind::Ico:
        return "ico";
    case ImageKind::Jpeg:
        return "jpeg";
    default:
        return "";
    }
}

// The picture's bytes as Qt's readers read them: a reader's every read first asks
// DecodeWatch, and a decode that is to end reads nothing more, so the reader gives up at its
// next read instead of decoding on (an icon's next entry, a TIFF's next strip, a PNG's next
// chunk).
class WatchedBuffer : public QBuffer {
protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (DecodeWatch::due()) {
            setErrorString(QStringLiteral("the decode was ended"));
            return -1;
        }
        return QBuffer::readData(data, maxSize);
    }
};

// Qt's readers refuse to allocate a picture beyond their allocation limit. Qt keeps one limit
// for the whole process, so it cannot follow each decode's lease; it is the most any one
// decode may hold of the budget (Qt's default, 256 MB, is below a 100-megapixel photo, normal
// in print work). It backs the lease for readers whose picture turns out larger than they
// said before reading it.
void limitQtAllocations()
{
    static std::mutex mutex;
    static int limitMb = -1;
    const int wanted
        = int(std::clamp<std::int64_t>(DecodeMemory::largestLease() >> 20, 1, INT_MAX));
    const std::lock_guard lock(mutex);
    if (wanted != limitMb) {
        QImageReader::setAllocationLimit(wanted);
        limitMb = wanted;
    }
}

// Qt's reading of the picture; null where its reader failed, with its reader's words.
QImage readWithQt(
    const QByteArray& data, ImageKind kind, const PictureClaim& claim, std::string& failure)
{
    limitQtAllocations();
    WatchedBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, qtFormatName(kind));
    // The kind is settled; a reader that does not take the bytes must not hand them on to
    // whichever other reader claims them (some read almost anything as a huge picture).
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(false);
    // Qt's readers take the picture and a converted copy of it at most. Our own reading of
    // the headers knows what the reader may not tell beforehand: a GIF's logical screen, the
    // entry of an icon that is decoded.
    const QSize claimed = reader.size();
    const std::int64_t readerBytes
        = claimed.isValid() ? std::int64_t(claimed.width()) * claimed.height() * 8 : 0;
    const bool ours = claim.decodeBytes > readerBytes;
    DecodeMemory::Lease lease = DecodeMemory::take(std::max(readerBytes, claim.decodeBytes),
        (std::string(qtFormatName(kind)) + " file").c_str(), ours ? claim.width : claimed.width(),
        ours ? claim.height : claimed.height());
    // An icon's largest picture is the picture, the smaller ones the system's reduced copies.
    // The rule has picked it from the directory; only that entry is decoded.
    if (kind == ImageKind::Ico && claim.entry > 0 && !reader.jumpToImage(claim.entry))
        throw ImageFileError("ico file: the picture's entry cannot be read");
    QImage image = reader.read();
    if (image.isNull()) {
        failure = reader.errorString().isEmpty() ? std::string("cannot be decoded")
                                                 : reader.errorString().toStdString();
        lease.giveBackUnused();
    }
    return image;
}

Bitmap32 decodeWithQt(const QByteArray& data, ImageKind kind, const PictureClaim& claim)
{
    std::string failure;
    const QImage image = readWithQt(data, kind, claim, failure);
    // A reader that stopped at DecodeWatch's word may still hand back a picture: the decode
    // was ended all the same.
    DecodeWatch::check();
    if (!image.isNull())
        return Bitmap32(image);
    // Qt's readers say no more than "Unable to read image data" whatever failed. Where the
    // failure is the data's, the picture is damaged, and a person is told so in words of
    // their language.
    throw ImageFileError(std::string(qtFormatName(kind)) + " file: " + failure);
}

// Qt writes BMP files with 24 bits and drops the alpha. A translucent picture is written
// with 32 bits and a version 4 header whose masks name the alpha byte, so readers keep it.
QByteArray encodeBmpWithAlpha(const Bitmap32& bitmap)
{
    const int w = bitmap.width(), h = bitmap.height();
    const qint64 pixelBytes = qint64(w) * h * 4;
    const int headerBytes = 14 + 108;
    if (pixelBytes + headerBytes > 0x7FFFFFFF)
        throw ImageFileError("bmp file: the picture is too large for the format");
    QByteArray out(headerBytes, '\0');
    auto put16 = [&](int at, unsigned v) {
        out[at] = char(v & 0xFF);
        out[at + 1] = char((v >> 8) & 0xFF);
    };
    auto put32 = [&](int at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, std::uint32_t(headerBytes + pixelBytes));
    put32(10, headerBytes);
    put32(14, 108); // BITMAPV4HEADER
    put32(18, std::uint32_t(w));
    put32(22, std::uint32_t(h)); // bottom-up, as most readers expect
    put16(26, 1);
    put16(28, 32);
    put32(30, 3); // bit fields
    put32(34, std::uint32_t(pixelBytes));
    put32(38, 2835); // 72 dpi
    put32(42, 2835);
    put32(54, 0x00FF0000u); // red, green, blue and alpha masks
    put32(58, 0x0000FF00u);
    put32(62, 0x000000FFu);
    put32(66, 0xFF000000u);
    put32(70, 0x73524742u); // "sRGB"
    out.reserve(headerBytes + pixelBytes);
    for (int y = h - 1; y >= 0; --y)
        out.append(reinterpret_cast<const char*>(bitmap.scanLine(y)), qsizetype(w) * 4);
    return out;
}

bool isOpaque(const Bitmap32& bitmap)
{
    for (int y = 0; y < bitmap.height(); ++y) {
        const Color32* row = bitmap.scanLine(y);
        for (int x = 0; x < bitmap.width(); ++x)
            if (alphaOf(row[x]) != 255)
                return false;
    }
    return true;
}

} // namespace

QSize checkBmpHeader(const QByteArray& data)
{
    const PictureClaim claim = checkPictureClaims(data, ImageKind::Bmp, QSize());
    return {int(claim.width), int(claim.height)};
}

ImageKind imageKindOfContent(const QByteArray& head, std::int64_t fileSize)
{
    const auto* b = reinterpret_cast<const unsigned char*>(head.constData());
    const qsizetype n = head.size();
    if (n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF)
        return ImageKind::Jpeg;
    if (n >= 8 && std::memcmp(b, "\x89PNG\r\n\x1a\n", 8) == 0)
        return ImageKind::Png;
    if (n >= 2 && b[0] == 'B' && b[1] == 'M')
        return ImageKind::Bmp;
    if (n >= 6 && (std::memcmp(b, "GIF87a", 6) == 0 || std::memcmp(b, "GIF89a", 6) == 0))
        return ImageKind::Gif;
    // Classic TIFF and BigTIFF, which libtiff reads alike.
    if (n >= 4
        && (std::memcmp(b, "II*\0", 4) == 0 || std::memcmp(b, "MM\0*", 4) == 0
            || std::memcmp(b, "II+\0", 4) == 0 || std::memcmp(b, "MM\0+", 4) == 0))
        return ImageKind::Tiff;
    if (n >= 4 && std::memcmp(b, "8BPS", 4) == 0)
        return ImageKind::Psd;
    if (n >= 4 && b[0] == 0 && b[1] == 0 && b[2] == 1 && b[3] == 0)
        return ImageKind::Ico;
    if (n >= 4 && b[0] == 0x0A && b[1] <= 5 && b[2] <= 1
        && (b[3] == 1 || b[3] == 2 || b[3] == 4 || b[3] == 8))
        return ImageKind::Pcx;
    if (isTgaPicture(head, fileSize))
        return ImageKind::Tga;
    return ImageKind::Unknown;
}

Bitmap32 decodeImage(const QByteArray& data, ImageKind kind, QSize wanted)
{
    const DecodeWatch::Decode timed;
    DecodeWatch::readUpTo(data.size());
    DecodeWatch::check();
    if (wanted.isEmpty())
        return decodeWhole(data, kind, wanted);
    // The picture as decoded is counted until it has been made small and dropped, not only
    // while its decoder runs: the leases of the decode end with this scope.
    const DecodeMemory::Holding holding;
    return madeSmall(decodeWhole(data, kind, wanted), wanted);
}

bool decodesFromSource(ImageKind kind)
{
    return kind == ImageKind::Jpeg || kind == ImageKind::Png || kind == ImageKind::Tiff
        || kind == ImageKind::Psd || kind == ImageKind::Pcx || kind == ImageKind::Tga;
}

Bitmap32 decodeImage(const PictureSource& source, ImageKind kind, QSize wanted)
{
    const DecodeWatch::Decode timed;
    DecodeWatch::check();
    if (!decodesFromSource(kind))
        throw ImageFileError("no reader takes this picture kind from its file");
    const auto read = [&] {
        switch (kind) {
        case ImageKind::Jpeg:
            return decodeJpeg(source, wanted);
        case ImageKind::Png:
            return readPng(source, wanted);
        case ImageKind::Tiff:
            return readTiff(source, wanted);
        default:
            // Our own readers: the claim is held against the file before a row is read.
            checkPictureClaims(source, kind);
            return kind == ImageKind::Psd ? readPsd(source, wanted)
                : kind == ImageKind::Pcx  ? readPcx(source, wanted)
                                          : readTga(source, wanted);
        }
    };
    if (wanted.isEmpty())
        return read();
    // Made small as it is read (a JPEG by libjpeg's scaling, then halved as the others); an
    // interlaced PNG is read whole and made small after, and counted until then.
    const DecodeMemory::Holding holding;
    return madeSmall(read(), wanted);
}

namespace {

Bitmap32 decodeWhole(const QByteArray& data, ImageKind kind, QSize wanted)
{
    if (kind == ImageKind::Unknown)
        kind = imageKindOfContent(data);
    // Every kind's headers are held against its data before any decoder takes memory; JPEG's
    // are measured by its decoder, with libjpeg's own reading of them.
    // A TIFF, a PSD, a PCX, a TGA or a PNG not interlaced is made small as it is decoded, so a
    // small copy of it costs the small copy: it is measured only against what its data can hold.
    const bool shrunkAsRead = (kind == ImageKind::Png && !pngIsInterlaced(data))
        || kind == ImageKind::Tiff || kind == ImageKind::Psd || kind == ImageKind::Pcx
        || kind == ImageKind::Tga;
    const PictureClaim claim = checkPictureClaims(data, kind, shrunkAsRead ? QSize() : wanted);
    switch (kind) {
    case ImageKind::Png:
        return readPngWithLibpng(data, wanted);
    case ImageKind::Tiff:
        return readTiff(data, wanted);
    case ImageKind::Jpeg:
        return decodeJpeg(data, wanted);
    case ImageKind::Psd:
        return readPsd(data, wanted);
    case ImageKind::Pcx:
        return readPcx(data, wanted);
    case ImageKind::Tga:
        return readTga(data, wanted);
    case ImageKind::Bmp:
    case ImageKind::Gif:
    case ImageKind::Ico:
        return decodeWithQt(data, kind, claim);
    case ImageKind::Unknown:
        break;
    }
    throw PictureRefused(PictureRefusalReason::NoPicture, "picture", 0, 0, data.size());
}

bool pngIsInterlaced(const QByteArray& data)
{
    return data.size() > 28 && data.at(28) != 0;
}

Bitmap32 madeSmall(Bitmap32 picture, QSize wanted)
{
    // Halved as long as both sides still cover the size wanted, as JPEG's DCT scaling does,
    // averaging the pixels each new one stands for.
    int factor = 1;
    while (picture.width() / (factor * 2) >= wanted.width()
        && picture.height() / (factor * 2) >= wanted.height())
        factor *= 2;
    if (factor == 1)
        return picture;
    return resampled(picture,
        QSize((picture.width() + factor - 1) / factor, (picture.height() + factor - 1) / factor),
        StretchFilter::Draft);
}

} // namespace

QByteArray encodeImage(const Bitmap32& bitmap, ImageKind kind, int quality)
{
    if (bitmap.empty())
        throw ImageFileError("cannot write an empty picture");
    if (kind == ImageKind::Jpeg)
        return encodeJpeg(bitmap, quality);
    if (kind != ImageKind::Png && kind != ImageKind::Bmp && kind != ImageKind::Tiff)
        throw ImageFileError("no writer for this picture format");
    const bool opaque = isOpaque(bitmap);
    if (kind == ImageKind::Bmp && !opaque)
        return encodeBmpWithAlpha(bitmap);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, qtFormatName(kind));
    if (kind == ImageKind::Tiff)
        writer.setCompression(1); // LZW
    // An opaque picture is written without an alpha channel: smaller, and what viewers expect.
    QImage image = bitmap.image();
    if (opaque)
        image = image.convertToFormat(QImage::Format_RGB32);
    if (!writer.write(image))
        throw ImageFileError(
            std::string(qtFormatName(kind)) + " file: " + writer.errorString().toStdString());
    return bytes;
}

void writeFileAtomically(const QString& fileName, const QByteArray& bytes)
{
    QString error;
    if (!SafeFileWriter::writeFile(fileName, bytes, &error))
        throw ImageFileError("cannot write " + fileName.toStdString() + ": " + error.toStdString());
}

} // namespace albumen
