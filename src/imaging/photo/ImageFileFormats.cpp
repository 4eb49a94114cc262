#include "imaging/photo/ImageFileFormats.h"

#include "imaging/photo/PictureLoaders.h"
#include "platform/bitmap/BoundedFileDevice.h"
#include "platform/bitmap/DecodeMemory.h"
#include "platform/bitmap/JpegSegments.h"
#include "platform/bitmap/PictureClaims.h"
#include "platform/bitmap/TiffDirectory.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <iterator>

namespace albumen {

namespace {

// The most a picture file can take for each pixel (four 16-bit channels, stored raw) and
// for all else beside them (profiles, previews, comments).
constexpr qint64 MostBytesPerPixel = 8;
constexpr qint64 MostBytesBesidePixels = qint64(16) << 20;

constexpr unsigned Loader = LoadedAsBitmap;
constexpr unsigned Picture = OpenedAsPicture | LoadedAsPicture;

const ImageFileFormat Formats[] = {
    {".bmp", ImageKind::Bmp, GetBmpSize, Loader | Picture | SavedAsPicture},
    {".png", ImageKind::Png, GetPngSize, Loader | Picture | SavedAsPicture},
    {".gif", ImageKind::Gif, GetGifSize, Loader | Picture},
    {".jpg", ImageKind::Jpeg, GetJpegSize, Loader | Picture | SavedAsPicture},
    {".jpe", ImageKind::Jpeg, GetJpegSize, Loader | Picture | SavedAsPicture},
    {".jpeg", ImageKind::Jpeg, GetJpegSize, Loader | Picture | SavedAsPicture},
    {".tif", ImageKind::Tiff, GetTiffSize, Loader | Picture | SavedAsPicture},
    {".tiff", ImageKind::Tiff, GetTiffSize, Loader | Picture | SavedAsPicture},
    {".psd", ImageKind::Psd, GetPsdSize, Loader | LoadedAsPicture},
    {".pcx", ImageKind::Pcx, GetPcxSize, Loader | LoadedAsPicture},
    {".tga", ImageKind::Tga, GetTgaSize, Loader | LoadedAsPicture},
    {".ico", ImageKind::Ico, GetIcoSize, Loader},
    // The program's own names: photos and thumbnails are JPEG, ".ach" holds an alpha channel as
    // PNG.
    {".image", ImageKind::Jpeg, GetJpegSize, Picture | SavedAsPicture},
    {".imagex", ImageKind::Jpeg, GetJpegSize, LoadedAsPicture | SavedAsPicture},
    {".thumb", ImageKind::Jpeg, GetJpegSize, 0},
    {".ach", ImageKind::Png, GetPngSize, LoadedAsPicture},
};

} // namespace

const ImageFileFormat* FindImageFileFormat(const QString& extension)
{
    QString e = extension.toLower();
    if (!e.startsWith(QLatin1Char('.')))
        e.prepend(QLatin1Char('.'));
    for (const ImageFileFormat& f : Formats)
        if (e == QLatin1String(f.extension))
            return &f;
    return nullptr;
}

QString ImageFileExtension(const QString& fileName)
{
    const QString name = QFileInfo(fileName).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot).toLower();
}

ImageKind ImageKindOfFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return ImageKind::Unknown;
    return imageKindOfContent(file.read(64), file.size());
}

QSize ImageSizeOfFile(const QString& fileName)
{
    BoundedFileDevice file(fileName, HeaderProbeBytes);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The device stops at the probe's end; a TGA's claim is held against the whole file.
    ImageKind kind = imageKindOfContent(file.peek(64), QFileInfo(fileName).size());
    if (kind == ImageKind::Unknown || kind == ImageKind::Pcx) {
        // No signature, or a weak one: the extension says what the file is meant to be.
        const ImageFileFormat* format = FindImageFileFormat(ImageFileExtension(fileName));
        kind = format ? format->kind : ImageKind::Unknown;
    }
    const char* qtFormat = nullptr;
    switch (kind) {
    case ImageKind::Jpeg:
        return readJpegFrameSize(file);
    case ImageKind::Png:
        qtFormat = "png";
        break;
    case ImageKind::Bmp:
        qtFormat = "bmp";
        break;
    case ImageKind::Gif:
        qtFormat = "gif";
        break;
    case ImageKind::Tiff:
        qtFormat = "tiff";
        break;
    case ImageKind::Ico:
        qtFormat = "ico";
        break;
    case ImageKind::Psd:
    case ImageKind::Pcx:
    case ImageKind::Tga: {
        // Our own readers' header fields, each read at its offset.
        for (const ImageFileFormat& f : Formats)
            if (f.kind == kind) {
                const QString text = f.headerSize(fileName);
                const qsizetype x = text.indexOf(QLatin1Char('x'));
                const QSize size(text.left(x).toInt(), text.mid(x + 1).toInt());
                return x > 0 && !size.isEmpty() ? size : QSize();
            }
        return {};
    }
    case ImageKind::Unknown:
        return {};
    }
    QImageReader reader(&file, qtFormat);
    // The kind is settled by the content: no other reader is offered the bytes.
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(false);
    QSize size = reader.size();
    // A BMP stored top-down says so by a negative height, which Qt passes on.
    if (size.height() < 0)
        size.setHeight(-size.height());
    return size.isValid() && !size.isEmpty() ? size : QSize();
}

namespace {

std::int64_t be16At(const QByteArray& b, qsizetype at)
{
    return at + 2 <= b.size() ? (std::uint8_t(b[at]) << 8) | std::uint8_t(b[at + 1]) : 0;
}

std::int64_t be32At(const QByteArray& b, qsizetype at)
{
    return (be16At(b, at) << 16) | be16At(b, at + 2);
}

void appendBe32(QByteArray& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((value >> shift) & 0xFF));
}

// A PSD as our reader reads it: the header, the palette of an indexed picture, the layer count
// and the composite picture, with the image resources and the layers' own pixels left out
// (none of them is drawn). A document of many layers, or a small picture before a gigabyte of
// anything, is read no further than its composite. A cut-off file stays cut off where its
// reading ends, so the reader says so.
QByteArray psdBytesForDecoder(QFile& file, const QString& fileName)
{
    QByteArray out = file.read(26);
    if (out.size() < 26 || be16At(out, 4) != 1)
        return out;
    const std::int64_t channels = be16At(out, 12), height = be32At(out, 14),
                       width = be32At(out, 18), depth = be16At(out, 22);
    const auto section = [&](qint64& length) {
        const QByteArray word = file.read(4);
        length = be32At(word, 0);
        return word.size() == 4 && file.pos() + length <= file.size();
    };
    qint64 length = 0;
    if (!section(length))
        return out;
    // Only an indexed picture's 768 palette bytes are read of the colour data.
    const QByteArray colours = file.read(std::min<qint64>(length, 768));
    appendBe32(out, std::uint32_t(colours.size()));
    out.append(colours);
    if (!file.seek(file.pos() + length - colours.size()) || !section(length))
        return out;
    appendBe32(out, 0); // the image resources
    if (!file.seek(file.pos() + length) || !section(length))
        return out;
    if (length >= 6) {
        // The sign of the layer count tells whether the composite's extra channel is alpha.
        appendBe32(out, 6);
        out.append(file.read(6));
        if (!file.seek(file.pos() + length - 6))
            return out;
    } else {
        appendBe32(out, 0);
        file.seek(file.pos() + length);
    }
    const QByteArray compression = file.read(2);
    out.append(compression);
    if (compression.size() < 2 || width <= 0 || height <= 0 || width > 300000 || height > 300000)
        return out;
    const std::int64_t rowBytes = depth == 1 ? (width + 7) / 8 : width * (depth / 8);
    const std::int64_t rows = channels * height;
    const qint64 left = file.size() - file.pos();
    // The bytes are held while the picture is decoded: a composite beyond the whole decode
    // budget cannot be decoded, and is not read.
    if (std::min<std::int64_t>(left, rows * rowBytes) > DecodeMemory::capacity())
        throw ImageFileError(fileName.toStdString() + ": the file is too large for a picture");
    if (be16At(compression, 0) == 0) {
        out.append(file.read(std::min<qint64>(left, rows * rowBytes)));
    } else if (be16At(compression, 0) == 1) {
        const QByteArray table = file.read(std::min<qint64>(left, rows * 2));
        out.append(table);
        std::int64_t packed = 0;
        for (qsizetype at = 0; at + 1 < table.size(); at += 2)
            packed += be16At(table, at);
        out.append(file.read(std::min<qint64>(left - table.size(), packed)));
    }
    return out;
}

} // namespace

ImageKind ImageKindOfPicture(const QString& fileName, const QByteArray& head)
{
    const ImageKind content = imageKindOfContent(head, QFileInfo(fileName).size());
    if (content != ImageKind::Unknown && content != ImageKind::Pcx)
        return content;
    // A TGA whose header is not one its content is told by still opens under its own
    // extension, and PCX has only a weak signature that a TGA header can match by chance.
    const ImageFileFormat* format = FindImageFileFormat(ImageFileExtension(fileName));
    return format && format->kind == ImageKind::Tga ? ImageKind::Tga : content;
}

TiffDirectory TiffDirectoryOfFile(const QString& fileName)
{
    // libtiff reads the directory and its values wherever they lie, but no more of them than
    // anything beside a picture's pixels can take.
    BoundedFileDevice file(fileName, MostBytesBesidePixels);
    if (!file.open(QIODevice::ReadOnly))
        throw ImageFileError("cannot open " + fileName.toStdString());
    return readTiffDirectory(file);
}

QByteArray ReadImageFileBytes(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw ImageFileError(
            "cannot open " + fileName.toStdString() + ": " + file.errorString().toStdString());
    const ImageKind kind = ImageKindOfPicture(fileName, file.peek(64));
    QByteArray bytes;
    if (kind == ImageKind::Psd) {
        bytes = psdBytesForDecoder(file, fileName);
    } else {
        // No more is read than the picture its header claims can need: what lies beyond is no
        // part of it (a file that starts like a picture and goes on with a gigabyte of
        // anything). A file without a header that reads has no picture to need more than a
        // header's worth.
        qint64 wanted = file.size();
        if (kind == ImageKind::Tiff) {
            // A TIFF may keep its first picture anywhere (after other pages): its strips or
            // tiles, as libtiff finds them, end where its reading does.
            const TiffDirectory directory = TiffDirectoryOfFile(fileName);
            wanted = std::min<qint64>(wanted, directory.extent);
            // Sides of 32 bits each: divided rather than multiplied, so nothing overflows.
            if (directory.width > 0
                && directory.height
                    < (wanted - MostBytesBesidePixels) / MostBytesPerPixel / directory.width)
                wanted = directory.width * directory.height * MostBytesPerPixel
                    + MostBytesBesidePixels;
        } else {
            // A JPEG without a frame header near its start (a start marker and a gigabyte of
            // zeros) is told from its first kilobytes.
            const bool jpeg = kind == ImageKind::Jpeg;
            const QSize claimed = jpeg ? readJpegFrameSize(file) : ImageSizeOfFile(fileName);
            if (jpeg && claimed.isEmpty())
                throw PictureRefused(
                    PictureRefusalReason::NoPicture, "JPEG file", 0, 0, file.size());
            if (!claimed.isValid())
                wanted = std::min(wanted, HeaderProbeBytes);
            else
                wanted = std::min(wanted,
                    qint64(claimed.width()) * claimed.height() * MostBytesPerPixel
                        + MostBytesBesidePixels);
        }
        // The bytes are held while the picture is decoded: a file beyond the whole decode
        // budget cannot be decoded, and is not read.
        if (wanted > DecodeMemory::capacity())
            throw ImageFileError(fileName.toStdString() + ": the file is too large for a picture");
        file.seek(0);
        bytes = file.read(wanted);
        if (bytes.size() != wanted)
            throw ImageFileError(
                "cannot read " + fileName.toStdString() + ": " + file.errorString().toStdString());
    }
    if (file.error() != QFileDevice::NoError)
        throw ImageFileError(
            "cannot read " + fileName.toStdString() + ": " + file.errorString().toStdString());
    if (bytes.size() > DecodeMemory::capacity())
        throw ImageFileError(fileName.toStdString() + ": the file is too large for a picture");
    return bytes;
}

Bitmap32 DecodeImageFile(const QString& fileName, ImageKind extensionKind, QSize wanted)
{
    const QByteArray bytes = ReadImageFileBytes(fileName);
    ImageKind content = ImageKindOfPicture(fileName, bytes.left(64));
    // PCX has only a weak signature that a TGA header can match by chance.
    if (content == ImageKind::Pcx && extensionKind != ImageKind::Unknown)
        content = extensionKind;
    // A picture saved under another kind's extension still opens.
    return decodeImage(bytes, content != ImageKind::Unknown ? content : extensionKind, wanted);
}

} // namespace albumen
