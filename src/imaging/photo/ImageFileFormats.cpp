#include "imaging/photo/ImageFileFormats.h"

#include "imaging/photo/PictureLoaders.h"
#include "platform/bitmap/DecodeMemory.h"
#include "platform/bitmap/JpegSegments.h"

#include <QFile>
#include <QFileInfo>

#include <iterator>

namespace albumen {

namespace {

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

QByteArray ReadImageFileBytes(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw ImageFileError(
            "cannot open " + fileName.toStdString() + ": " + file.errorString().toStdString());
    // The bytes are held while the picture is decoded: a file beyond the whole decode budget
    // cannot be decoded, and is not read.
    if (file.size() > DecodeMemory::capacity())
        throw ImageFileError(fileName.toStdString() + ": the file is too large for a picture");
    // A JPEG without a frame header near its start (a start marker and a gigabyte of zeros)
    // is told from its first kilobytes.
    if (file.peek(2) == QByteArrayLiteral("\xFF\xD8")) {
        if (readJpegFrameSize(file).isEmpty())
            throw ImageFileError("JPEG file: no picture header in " + fileName.toStdString());
        file.seek(0);
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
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
