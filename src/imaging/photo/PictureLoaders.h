#pragma once

#include "platform/bitmap/Bitmap32.h"
#include "platform/bitmap/ImageCodec.h"
#include "platform/bitmap/ImageFileError.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>
#include <optional>

namespace albumen {

class PictureSource;

// A file name whose extension names no picture format we load.
class EInvalidGraphic : public ImageFileError {
public:
    using ImageFileError::ImageFileError;
};

// Raises EInvalidGraphic "Unbekannte Bilddateierweiterung (.xyz)" unless the file's extension
// is one the loader takes; gives the table row's reader kind.
ImageKind CheckLoadableExtension(const QString& fileName);

// Loads a picture file into the bitmap by its extension. An empty name or a missing file
// leaves the bitmap as it is; an unknown extension raises EInvalidGraphic; a reader's error
// (ImageFileError) reaches the caller. The bitmap's draw settings stay. With a non-empty
// `wanted` size a JPEG is decoded only as large as needed to cover it. ICO pictures are
// drawn on the window colour.
void LoadBitmap32FromFile(Bitmap32& bitmap, const QString& fileName, QSize wanted = QSize());

// A picture file decoded as every picture file is; null when it cannot be, for pictures whose
// absence only shows as none (the edition's pictures in windows, a border effect's shapes).
QImage LoadPictureOrNone(const QString& fileName);

// Writes the bitmap as JPEG with the quality (1 to 100) and in grey when asked; the file is
// replaced only once the new one is complete. Raises ImageFileError on failure.
enum class JpegGrayscale { No, Yes };
void SaveBitmap32AsJpeg(const Bitmap32& bitmap, const QString& fileName, int quality,
    JpegGrayscale grayscale = JpegGrayscale::No);

// "<width>x<height>" from the file header, "" when the header gives none. Raises
// EInvalidGraphic for an extension the loader does not take.
QString GetImageSize(const QString& fileName);

// (width, height) from GetImageSize; (-1, -1) for a missing file or no size.
QSize GetImageDimensions(const QString& fileName);

// The header readers of the format table. Each gives "" for a file it cannot measure
// (missing, truncated, not of its kind, impossible values) and never reads past the end.
QString GetBmpSize(const QString& fileName); // a top-down picture reports its height positive
QString GetJpegSize(const QString& fileName); // marker scan to the first frame header
QString GetPngSize(const QString& fileName);
QString GetTiffSize(const QString& fileName); // first image directory
QString GetPsdSize(const QString& fileName);
QString GetGifSize(const QString& fileName); // first image descriptor, walking the blocks
QString GetPcxSize(const QString& fileName);
QString GetTgaSize(const QString& fileName);
QString GetIcoSize(const QString& fileName); // the largest entry

// The size text of a picture source's header, read as `kind` by the readers above.
QString HeaderSizeText(const PictureSource& source, ImageKind kind);

// Single values at an offset of a file (opened for reading, others may read and write);
// nothing when the file cannot be read there.
std::optional<std::uint8_t> ReadFileByte(const QString& fileName, qint64 offset);
std::optional<std::uint16_t> ReadFileWord(const QString& fileName, qint64 offset); // little-endian
std::optional<std::int32_t> ReadFileInt32(const QString& fileName, qint64 offset); // little-endian
std::int32_t SwapInt32(std::int32_t value);

} // namespace albumen
