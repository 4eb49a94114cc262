#pragma once

#include "platform/bitmap/Bitmap32.h"

#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>

#include <exception>

namespace albumen {

// Picture tools over QImage (our stand-in for the system picture objects) and Bitmap32.
// None of them raises: failures answer false (or an empty result).

// width < maxWidth + maxWidth * tolerance div 100, and the same for the height.
bool ImageFitsInSize(const QString& fileName, int maxWidth, int maxHeight, int tolerancePercent);

// True when the picture's colour space is CMYK or YCCK (JPEG, TIFF, PSD); any failure: false.
bool IsCmykImage(const QString& fileName);

// Files whose extension names a picture the tools open must open as one; other files pass.
bool IsReadableImageFile(const QString& fileName);

// The file's real content is JPEG and "jpg" is one of the edition's accepted formats
// (AcceptedImageFormats, the configuration value `imageformats`), or PNG and "png" is.
bool IsAcceptedImageFormat(const QString& fileName);
bool IsAcceptedImageFormat(const QString& fileName, const QString& acceptedFormats);

// Writes a copy of a readable picture fitted into maxWidth x maxHeight as JPEG of quality 80.
bool CreateScaledJpeg(
    const QString& sourceFile, const QString& targetFile, int maxWidth, int maxHeight);

// Resamples the bitmap in place to width x height with the filter, which it keeps.
bool StretchBitmap32(Bitmap32& bitmap, int width, int height, StretchFilter filter);

// Writes the picture in the format its extension names (or `extension`, given without or
// with its dot): ".bmp"; ".jpg", ".jpeg", ".jpe", ".image", ".imagex" as JPEG with the
// quality; ".png"; ".tif", ".tiff" (LZW). Other extensions write nothing and answer false.
// The previous file stays intact when writing fails.
bool SaveGPBitmapAsImage(const QImage& image, const QString& fileName, int quality,
    const QString& extension = QString());
bool SaveBitmap32AsImage(const Bitmap32& bitmap, const QString& fileName, int quality,
    const QString& extension = QString());

// (width, height) of a picture file; ".image" files are measured as the JPEG they hold.
QSize GetImageFileDimensions(const QString& fileName);

// The picture's size in whole millimetres at `pixelsPerInch` (0: the screen's).
QSize GetImageSizeMM(const QString& fileName, int pixelsPerInch);

// The bitmap takes `targetSize` and shows the picture scaled to `scaledSize`, shifted by
// minus `offset` (a cut-out of the scaled picture). True when the bitmap is not empty.
bool DrawImageFileToBitmap32(const QString& fileName, Bitmap32& bitmap, QSize targetSize,
    QPoint offset, QSize scaledSize, std::exception_ptr* failure = nullptr);

// Loads a picture the tools open (by the format table) into `image` as 32-bit ARGB.
bool LoadImageAsGPBitmap(const QString& fileName, QImage& image);

// Loads a picture file into the bitmap and sets its stretch filter: any format of the table
// and the extensions registered as JPEG (".image", ".thumb"). On failure `failure`, when
// given, receives why: an ImageFileError for a file of no known kind, refused or damaged.
bool TryLoadBitmap32(const QString& fileName, Bitmap32& bitmap, StretchFilter filter,
    std::exception_ptr* failure = nullptr);

// A new bitmap with the picture's pixels as 32-bit ARGB; raises std::bad_alloc when they
// cannot be had.
Bitmap32 GPBitmapToBitmap32(const QImage& image);
// The same into an existing bitmap, which is left empty on failure.
bool CopyGPBitmapToBitmap32(const QImage& image, Bitmap32& bitmap);

enum class AlphaForm { Straight, Premultiplied };
// A QImage over the bitmap's own pixels (rows 4 x width bytes apart); the bitmap must outlive
// it and must not be resized meanwhile.
QImage Bitmap32ToGPBitmap(Bitmap32& bitmap, AlphaForm form = AlphaForm::Straight);

// Index of the picture writer for a MIME type ("image/bmp", "image/jpeg", "image/tiff",
// "image/png"), -1 when none; `formatName` receives the writer's name.
int GetEncoderClsid(const QString& mimeType, QString& formatName);

} // namespace albumen
