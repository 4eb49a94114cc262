#include "imaging/photo/ImageFileFormats.h"

#include "imaging/photo/PictureLoaders.h"
#include "platform/bitmap/BoundedFileDevice.h"
#include "platform/bitmap/DecodeMemory.h"
#include "platform/bitmap/JpegSegments.h"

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
    return imageKindOfContent(file.read(16));
}

QSize ImageSizeOfFile(const QString& fileName)
{
    BoundedFileDevice file(fileName, HeaderProbeBytes);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    ImageKind kind = imageKindOfContent(file.peek(64));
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

QByteArray ReadImageFileBytes(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw ImageFileError(
            "cannot open " + fileName.toStdString() + ": " + file.errorString().toStdString());
    // A JPEG without a frame header near its start (a start marker and a gigabyte of zeros)
    // is told from its first kilobytes.
    const bool jpeg = file.peek(2) == QByteArrayLiteral("\xFF\xD8");
    const QSize claimed = jpeg ? readJpegFrameSize(file) : ImageSizeOfFile(fileName);
    if (jpeg && claimed.isEmpty())
        throw ImageFileError("JPEG file: no picture header in " + fileName.toStdString());
    file.seek(0);
    // No more is read than the picture its header claims can need: what lies beyond is no
    // part of it (a file that starts like a picture and goes on with a gigabyte of anything).
    // A file without a header that reads has no picture to need more than a header's worth.
    // TIFF and PSD may keep the picture anywhere in the file (after other pages, after the
    // layers), so they are read whole.
    qint64 wanted = file.size();
    const ImageKind kind = imageKindOfContent(file.peek(16));
    if (!claimed.isValid())
        wanted = std::min(wanted, HeaderProbeBytes);
    else if (kind != ImageKind::Tiff && kind != ImageKind::Psd)
        wanted = std::min(wanted,
            qint64(claimed.width()) * claimed.height() * MostBytesPerPixel + MostBytesBesidePixels);
    // The bytes are held while the picture is decoded: a file beyond the whole decode budget
    // cannot be decoded, and is not read.
    if (wanted > DecodeMemory::capacity())
        throw ImageFileError(fileName.toStdString() + ": the file is too large for a picture");
    QByteArray bytes = file.read(wanted);
    if (file.error() != QFileDevice::NoError || bytes.size() != wanted)
        throw ImageFileError(
            "cannot read " + fileName.toStdString() + ": " + file.errorString().toStdString());
    return bytes;
}

Bitmap32 DecodeImageFile(const QString& fileName, ImageKind extensionKind, QSize wanted)
{
    const QByteArray bytes = ReadImageFileBytes(fileName);
    ImageKind content = imageKindOfContent(bytes);
    // PCX has only a weak signature that a TGA header can match by chance.
    if (content == ImageKind::Pcx && extensionKind != ImageKind::Unknown)
        content = extensionKind;
    // A picture saved under another kind's extension still opens.
    return decodeImage(bytes, content != ImageKind::Unknown ? content : extensionKind, wanted);
}

} // namespace albumen
