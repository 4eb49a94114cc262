#pragma once

#include "platform/bitmap/Bitmap32.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <cstdint>

namespace albumen {

class PictureSource;

// The picture kinds we read; the writers take JPEG, PNG, BMP and TIFF.
enum class ImageKind { Unknown, Jpeg, Png, Bmp, Gif, Tiff, Psd, Pcx, Tga, Ico };

// The kind told by the first bytes `head` of a file of `fileSize` bytes. PCX is recognised by
// its manufacturer, version and encoding bytes; TGA, which has no signature, where no other
// kind's matches, by a header its reader decodes that the file is long enough to hold
// (isTgaPicture).
ImageKind imageKindOfContent(const QByteArray& head, std::int64_t fileSize);
// The same for `data` that is the whole file.
inline ImageKind imageKindOfContent(const QByteArray& data)
{
    return imageKindOfContent(data, data.size());
}

// Checks a BMP file's headers before any decoder sees them: a known info header, a
// picture size within the memory limit, supported bits and compression, and every row of an
// uncompressed picture present in the data. Returns the picture size; raises
// ImageFileError with the reason otherwise.
QSize checkBmpHeader(const QByteArray& data);

// Decodes picture bytes of the given kind (Unknown: by content) into a 32-bit bitmap.
// JPEG, PSD, PCX and TGA go through our own decoders; the others through Qt's readers, with
// EXIF auto-rotation off (orientation belongs to the photo's settings) and a large allocation
// limit. An ICO gives its largest picture. With a non-empty `wanted` size the picture comes
// back made small, no more than twice the size covering `wanted` on a side (a JPEG
// DCT-scaled; a PNG, TIFF, PSD, PCX or TGA as its rows are decoded; the others halved after),
// and the decode's memory stays counted until the picture as decoded is gone. Failures raise
// ImageFileError.
Bitmap32 decodeImage(const QByteArray& data, ImageKind kind, QSize wanted = QSize());

// Whether pictures of `kind` are decoded from their file as their decoder pulls the bytes
// (decodeImage below) rather than from their bytes read into memory.
bool decodesFromSource(ImageKind kind);

// Decodes a picture read from its file through `source` as its decoder asks for the bytes:
// nothing after the picture's end is read, and with a non-empty `wanted` the picture is made
// small as its rows are decoded. Only for the kinds decodesFromSource takes; failures raise
// ImageFileError.
Bitmap32 decodeImage(const PictureSource& source, ImageKind kind, QSize wanted = QSize());

// Encodes a picture as JPEG (quality 1 to 100), PNG, BMP or TIFF (LZW). Failures raise
// ImageFileError.
QByteArray encodeImage(const Bitmap32& bitmap, ImageKind kind, int quality = 90);

// Replaces `fileName` with `bytes` through a temporary file in the same folder, so a failed
// write leaves the previous file intact. Raises ImageFileError on failure.
void writeFileAtomically(const QString& fileName, const QByteArray& bytes);

} // namespace albumen
