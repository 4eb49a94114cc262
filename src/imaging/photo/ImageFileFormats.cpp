#include "imaging/photo/ImageFileFormats.h"

#include "imaging/photo/PictureLoaders.h"
#include "platform/bitmap/BoundedSourceDevice.h"
#include "platform/bitmap/DecodeMemory.h"
#include "platform/bitmap/JpegSegments.h"
#include "platform/bitmap/PictureClaims.h"
#include "platform/bitmap/PictureSource.h"
#include "platform/bitmap/TiffDirectory.h"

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
    try {
        const PictureSource source(fileName);
        return imageKindOfContent(source.read(0, 64), source.size());
    } catch (const ImageFileError&) {
        return ImageKind::Unknown;
    }
}

namespace {

// The kind of picture a source holds: by its content, else (no signature, or PCX's weak one)
// by what its name's extension says the file is meant to be.
// As the decoders tell it: a book's copy of a photo is named ".image" whatever it holds, so a
// PCX, whose signature is weak, is taken by its content where its name says nothing.
ImageKind kindOfSource(const PictureSource& source, const QByteArray& head)
{
    return ImageKindOfPicture(source.fileName(), head, source.size());
}

QSize sizeOfText(const QString& text)
{
    const qsizetype x = text.indexOf(QLatin1Char('x'));
    const QSize size(text.left(x).toInt(), text.mid(x + 1).toInt());
    return x > 0 && !size.isEmpty() ? size : QSize();
}

} // namespace

QSize ImageSizeOfSource(const PictureSource& source)
{
    const ImageKind kind = kindOfSource(source, source.read(0, 64));
    const char* qtFormat = nullptr;
    switch (kind) {
    case ImageKind::Jpeg:
    case ImageKind::Png:
    case ImageKind::Psd:
    case ImageKind::Pcx:
    case ImageKind::Tga:
        // Our own readers' header fields, each read at its offset. A PNG's size is the first
        // chunk's: nothing after it (text chunks compressed to inflate to megabytes each) is
        // read to tell it.
        return sizeOfText(HeaderSizeText(source, kind));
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
    case ImageKind::Unknown:
        return {};
    }
    BoundedSourceDevice file(source, HeaderProbeBytes);
    file.open(QIODevice::ReadOnly);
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

QSize ImageSizeOfFile(const QString& fileName)
{
    try {
        const PictureSource source(fileName);
        return ImageSizeOfSource(source);
    } catch (const ImageFileError&) {
        return {};
    }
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
QByteArray psdBytesForDecoder(const PictureSource& source)
{
    std::int64_t at = 0;
    const auto take = [&](std::int64_t count) {
        const QByteArray bytes = source.read(at, count);
        at += bytes.size();
        return bytes;
    };
    QByteArray out = take(26);
    if (out.size() < 26 || be16At(out, 4) != 1)
        return out;
    const std::int64_t channels = be16At(out, 12), height = be32At(out, 14),
                       width = be32At(out, 18), depth = be16At(out, 22);
    const auto section = [&](std::int64_t& length) {
        const QByteArray word = take(4);
        length = be32At(word, 0);
        return word.size() == 4 && at + length <= source.size();
    };
    std::int64_t length = 0;
    if (!section(length))
        return out;
    // Only an indexed picture's 768 palette bytes are read of the colour data.
    const QByteArray colours = take(std::min<std::int64_t>(length, 768));
    appendBe32(out, std::uint32_t(colours.size()));
    out.append(colours);
    at += length - colours.size();
    if (!section(length))
        return out;
    appendBe32(out, 0); // the image resources
    at += length;
    if (!section(length))
        return out;
    if (length >= 6) {
        // The sign of the layer count tells whether the composite's extra channel is alpha.
        appendBe32(out, 6);
        out.append(take(6));
        at += length - 6;
    } else {
        appendBe32(out, 0);
        at += length;
    }
    const QByteArray compression = take(2);
    out.append(compression);
    if (compression.size() < 2 || width <= 0 || height <= 0 || width > 300000 || height > 300000)
        return out;
    const std::int64_t rowBytes = depth == 1 ? (width + 7) / 8 : width * (depth / 8);
    const std::int64_t rows = channels * height;
    const std::int64_t left = std::max<std::int64_t>(source.size() - at, 0);
    // The bytes are held while the picture is decoded: a composite beyond the whole decode
    // budget cannot be decoded, and is not read.
    if (std::min<std::int64_t>(left, rows * rowBytes) > DecodeMemory::capacity())
        throw ImageFileError(
            source.fileName().toStdString() + ": the file is too large for a picture");
    if (be16At(compression, 0) == 0) {
        out.append(take(std::min<std::int64_t>(left, rows * rowBytes)));
    } else if (be16At(compression, 0) == 1) {
        const QByteArray table = take(std::min<std::int64_t>(left, rows * 2));
        out.append(table);
        std::int64_t packed = 0;
        for (qsizetype i = 0; i + 1 < table.size(); i += 2)
            packed += be16At(table, i);
        out.append(take(std::min<std::int64_t>(left - table.size(), packed)));
    }
    return out;
}

} // namespace

ImageKind ImageKindOfPicture(const QString& fileName, const QByteArray& head)
{
    return ImageKindOfPicture(fileName, head, QFileInfo(fileName).size());
}

ImageKind ImageKindOfPicture(const QString& fileName, const QByteArray& head, qint64 fileSize)
{
    const ImageKind content = imageKindOfContent(head, fileSize);
    if (content != ImageKind::Unknown && content != ImageKind::Pcx)
        return content;
    // A TGA whose header is not one its content is told by still opens under its own
    // extension, and PCX has only a weak signature that a TGA header can match by chance.
    const ImageFileFormat* format = FindImageFileFormat(ImageFileExtension(fileName));
    return format && format->kind == ImageKind::Tga ? ImageKind::Tga : content;
}

TiffDirectory TiffDirectoryOf(const PictureSource& source)
{
    // libtiff reads the directory and its values wherever they lie, but no more of them than
    // anything beside a picture's pixels can take.
    BoundedSourceDevice file(source, MostBytesBesidePixels);
    file.open(QIODevice::ReadOnly);
    return readTiffDirectory(file);
}

TiffDirectory TiffDirectoryOfFile(const QString& fileName)
{
    const PictureSource source(fileName);
    return TiffDirectoryOf(source);
}

QByteArray ReadImageBytes(const PictureSource& source)
{
    const std::string name = source.fileName().toStdString();
    const ImageKind kind = ImageKindOfPicture(source.fileName(), source.read(0, 64), source.size());
    QByteArray bytes;
    if (kind == ImageKind::Psd) {
        bytes = psdBytesForDecoder(source);
    } else {
        // No more is read than the picture its header claims can need: what lies beyond is no
        // part of it (a file that starts like a picture and goes on with a gigabyte of
        // anything). A file without a header that reads has no picture to need more than a
        // header's worth.
        std::int64_t wanted = source.size();
        if (kind == ImageKind::Tiff) {
            // A TIFF may keep its first picture anywhere (after other pages): its strips or
            // tiles, as libtiff finds them, end where its reading does.
            const TiffDirectory directory = TiffDirectoryOf(source);
            wanted = std::min<std::int64_t>(wanted, directory.extent);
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
            const QSize claimed = ImageSizeOfSource(source);
            if (jpeg && claimed.isEmpty())
                throw PictureRefused(
                    PictureRefusalReason::NoPicture, "JPEG file", 0, 0, source.size());
            if (!claimed.isValid())
                wanted = std::min<std::int64_t>(wanted, HeaderProbeBytes);
            else
                wanted = std::min<std::int64_t>(wanted,
                    std::int64_t(claimed.width()) * claimed.height() * MostBytesPerPixel
                        + MostBytesBesidePixels);
        }
        // The bytes are held while the picture is decoded: a file beyond the whole decode
        // budget cannot be decoded, and is not read.
        if (wanted > DecodeMemory::capacity())
            throw ImageFileError(name + ": the file is too large for a picture");
        bytes = source.read(0, wanted);
        if (bytes.size() != wanted)
            throw ImageFileError("cannot read " + name + ": it became shorter while it was read");
    }
    if (bytes.size() > DecodeMemory::capacity())
        throw ImageFileError(name + ": the file is too large for a picture");
    return bytes;
}

QByteArray ReadImageFileBytes(const QString& fileName)
{
    const PictureSource source(fileName);
    return ReadImageBytes(source);
}

Bitmap32 DecodePictureSource(const PictureSource& source, ImageKind extensionKind, QSize wanted)
{
    ImageKind content = ImageKindOfPicture(source.fileName(), source.read(0, 64), source.size());
    // PCX has only a weak signature that a TGA header can match by chance; every other kind
    // has a strong one that a PCX cannot start with (a book's copy, named ".image" as a JPEG
    // is, was read as a JPEG and refused when it held a PCX).
    if (content == ImageKind::Pcx && extensionKind == ImageKind::Tga)
        content = extensionKind;
    // A picture saved under another kind's extension still opens.
    const ImageKind kind = content != ImageKind::Unknown ? content : extensionKind;
    if (decodesFromSource(kind))
        return decodeImage(source, kind, wanted);
    return decodeImage(ReadImageBytes(source), kind, wanted);
}

Bitmap32 DecodeImageFile(const QString& fileName, ImageKind extensionKind, QSize wanted)
{
    const PictureSource source(fileName);
    return DecodePictureSource(source, extensionKind, wanted);
}

} // namespace albumen
