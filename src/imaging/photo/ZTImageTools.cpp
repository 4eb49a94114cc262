/*
 * Checks, measures, decodes, converts and writes picture files on top of the platform codecs. Two
 * ways of telling a format run side by side: FindImageFileFormat goes by the extension and yields
 * a kind plus flags for what it may be used for, while imageKindOfContent goes by the first bytes.
 * Decoding and saving follow the extension, the CMYK and accepted-format checks follow the
 * content, and the readability check uses both. Where a function has a try block, a standard
 * exception becomes false, and two of them can also hand the exception itself to the caller.
 */
#include "imaging/photo/ZTImageTools.h"

#include "foundation/settings/ZTCommonTypes.h"
#include "foundation/ui/ZTCommonUtilities.h"
#include "imaging/photo/BitmapHelpers.h"
#include "imaging/photo/ExifDate.h"
#include "imaging/photo/ImageFileFormats.h"
#include "imaging/photo/ImageFilter.h"
#include "imaging/photo/PictureLoaders.h"
#include "platform/bitmap/ImageCodec.h"
#include "platform/bitmap/ImageFileError.h"
#include "platform/bitmap/JpegCodec.h"
#include "platform/bitmap/PictureSource.h"
#include "platform/bitmap/PsdReader.h"

#include <QFile>
#include <QFileInfo>

namespace albumen {

namespace {

// Enough of a file to tell its kind and read a PSD header; a JPEG's header is walked
// segment by segment instead, wherever in the file it lies.
constexpr qint64 HeaderBytes = 64;

// An unreadable file yields no bytes instead of an ImageFileError, so callers judge it by its
// empty head; other exceptions pass through.
QByteArray readHead(const QString& fileName, qint64 count)
{
    try {
        return PictureSource(fileName).read(0, count);
    } catch (const ImageFileError&) {
        return {};
    }
}

// Which writer an extension (with its dot, lower case) asks for; Unknown for none.
ImageKind writerFor(const QString& extension)
{
    // A format that is known but lacks the SavedAsPicture flag is treated like an unknown
    // extension, so callers need to test only for Unknown.
    const ImageFileFormat* format = FindImageFileFormat(extension);
    return format && (format->uses & SavedAsPicture) ? format->kind : ImageKind::Unknown;
}

} // namespace

bool ImageFitsInSize(const QString& fileName, int maxWidth, int maxHeight, int tolerancePercent)
{
    try {
        // The allowance is whole-number arithmetic and the comparison is strict: with maxWidth 800
        // and tolerance 10 the bound is 880, so 879 fits and 880 does not. With tolerance 0 a
        // picture exactly maxWidth wide does not fit.
        const QSize size = GetImageDimensions(fileName);
        return size.width() < maxWidth + maxWidth * tolerancePercent / 100
            && size.height() < maxHeight + maxHeight * tolerancePercent / 100;
    } catch (const std::exception&) {
        return false;
    }
}

bool IsCmykImage(const QString& fileName)
{
    try {
        const QByteArray head = readHead(fileName, HeaderBytes);
        // Only the PSD answer comes from the bytes already read; for JPEG and TIFF the head merely
        // picks the reader, which goes back to the file by name.
        switch (imageKindOfContent(head)) {
        case ImageKind::Jpeg:
            return readJpegInfoOfFile(fileName).isCmyk();
        case ImageKind::Tiff:
            return TiffDirectoryOfFile(fileName).photometric == 5; // separated: inks
        case ImageKind::Psd:
            return psdIsCmyk(head);
        default:
            return false;
        }
    } catch (const std::exception&) {
        return false;
    }
}

bool IsReadableImageFile(const QString& fileName)
{
    const ImageFileFormat* format = FindImageFileFormat(ImageFileExtension(fileName));
    // True here means "no objection", not "is a picture": the file has not been touched yet, so
    // even a missing file with such an extension passes.
    if (!format || !(format->uses & OpenedAsPicture))
        return true;
    try {
        const PictureSource source(fileName);
        // From here the content decides, not the extension: a PNG named as a JPEG is checked as a
        // PNG.
        const ImageKind kind = imageKindOfContent(source.read(0, HeaderBytes), source.size());
        if (kind == ImageKind::Jpeg) {
            const JpegInfo info = readJpegInfoOfFile(fileName);
            return info.width > 0 && info.height > 0;
        }
        // PCX is recognised by its content but still refused, whatever extension the file carries.
        if (kind == ImageKind::Unknown || kind == ImageKind::Pcx)
            return false;
        if (kind == ImageKind::Psd)
            return GetPsdSize(fileName).size() > 0;
        return ImageSizeOfFile(fileName).isValid();
    } catch (const std::exception&) {
        return false;
    }
}

bool IsAcceptedImageFormat(const QString& fileName)
{
    return IsAcceptedImageFormat(fileName, AcceptedImageFormats());
}

bool IsAcceptedImageFormat(const QString& fileName, const QString& acceptedFormats)
{
    // The extension plays no part: a PNG named "photo.jpg" is accepted only when the list holds
    // "png".
    const ImageKind kind = imageKindOfContent(readHead(fileName, 16));
    return (kind == ImageKind::Jpeg && HasImageFormat(acceptedFormats, QStringLiteral("jpg")))
        || (kind == ImageKind::Png && HasImageFormat(acceptedFormats, QStringLiteral("png")));
}

bool CreateScaledJpeg(
    const QString& sourceFile, const QString& targetFile, int maxWidth, int maxHeight)
{
    try {
        if (!QFileInfo::exists(sourceFile) || !IsReadableImageFile(sourceFile))
            return false;
        // Measured through GetImageFileDimensions so that ".image" files work too. A failed
        // measurement comes back as -1 x -1, and the check on the fitted size below keeps unusable
        // sizes away from the decoder.
        const QSize size = GetImageFileDimensions(sourceFile);
        const QSize fitted = ScaleToFit(size.width(), size.height(), maxWidth, maxHeight);
        if (fitted.width() <= 0 || fitted.height() <= 0)
            return false;
        const ImageFileFormat* format = FindImageFileFormat(ImageFileExtension(sourceFile));
        // The decoder is told the fitted size, but its result is resampled all the same, so the
        // copy's size before any turning does not depend on what size the decoder chose to
        // deliver.
        Bitmap32 picture
            = DecodeImageFile(sourceFile, format ? format->kind : ImageKind::Unknown, fitted);
        Bitmap32 scaled = resampled(picture, fitted, StretchFilter::Lanczos);
        // The copy carries no EXIF: a photo the camera stored turned is turned upright here.
        if (format && format->kind == ImageKind::Jpeg)
            ApplyOrientation(scaled, OrientationFromExif(ReadExifOrientationOfFile(sourceFile)));
        // The JPEG is encoded completely before writeFileAtomically is entered, so a failure in
        // encoding leaves the target file untouched.
        writeFileAtomically(targetFile, encodeJpeg(scaled, 80));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool StretchBitmap32(Bitmap32& bitmap, int width, int height, StretchFilter filter)
{
    try {
        // Refused before the resize, so a bad size leaves the bitmap with its old pixels.
        if (width <= 0 || height <= 0 || bitmap.empty())
            return false;
        ResizeBitmap32(bitmap, width, height, filter);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool SaveBitmap32AsImage(
    const Bitmap32& bitmap, const QString& fileName, int quality, const QString& extension)
{
    try {
        // An extension passed by the caller wins over the one in the file name, so a file may be
        // written in a format its name does not show. "PNG" becomes "png" and then ".png", the
        // dotted lower-case form writerFor looks up.
        QString e = extension.isEmpty() ? ImageFileExtension(fileName) : extension.toLower();
        if (!e.isEmpty() && !e.startsWith(QLatin1Char('.')))
            e.prepend(QLatin1Char('.'));
        const ImageKind kind = writerFor(e);
        if (kind == ImageKind::Unknown || bitmap.empty())
            return false;
        writeFileAtomically(fileName, encodeImage(bitmap, kind, quality));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool SaveGPBitmapAsImage(
    const QImage& image, const QString& fileName, int quality, const QString& extension)
{
    try {
        // The conversion to Bitmap32 can raise for want of memory, and it happens before
        // SaveBitmap32AsImage and its own try block are entered; this outer try covers it.
        return SaveBitmap32AsImage(Bitmap32(image), fileName, quality, extension);
    } catch (const std::exception&) {
        return false;
    }
}

QSize GetImageFileDimensions(const QString& fileName)
{
    if (ImageFileExtension(fileName) == QLatin1String(".image")) {
        if (!QFileInfo::exists(fileName))
            return QSize(-1, -1);
        // The size arrives as text: in "640x480" the "x" is at index 3, so left(3) gives 640 and
        // mid(4) gives 480. A half that is not a number becomes 0, and text without an "x" gives
        // -1 x -1.
        const QString text = GetJpegSize(fileName);
        const qsizetype x = text.indexOf(QLatin1Char('x'));
        if (x < 0)
            return QSize(-1, -1);
        return QSize(text.left(x).toInt(), text.mid(x + 1).toInt());
    }
    return GetImageDimensions(fileName);
}

QSize GetImageSizeMM(const QString& fileName, int pixelsPerInch)
{
    const QSize pixels = GetImageFileDimensions(fileName);
    // Each side is converted to whole millimetres separately, so the ratio of the result can
    // differ slightly from that of the pixels.
    return QSize(
        PixelsToMM(pixelsPerInch, pixels.width()), PixelsToMM(pixelsPerInch, pixels.height()));
}

bool DrawImageFileToBitmap32(const QString& fileName, Bitmap32& bitmap, QSize targetSize,
    QPoint offset, QSize scaledSize, std::exception_ptr* failure)
{
    try {
        bitmap.setSize(targetSize.width(), targetSize.height());
        // With an empty scaledSize there is nothing to draw: the file is not opened, and the call
        // succeeds as long as the target itself has pixels.
        if (bitmap.empty() || scaledSize.isEmpty())
            return !bitmap.empty();
        const ImageFileFormat* format = FindImageFileFormat(ImageFileExtension(fileName));
        Bitmap32 picture
            = DecodeImageFile(fileName, format ? format->kind : ImageKind::Unknown, scaledSize);
        picture.setStretchFilter(StretchFilter::Linear);
        // An offset of (10, 20) places the picture's corner at (-10, -20), so the pixel at (10,
        // 20) of the scaled picture lands in the target's top left corner. The linear filter is
        // set on the source picture, not on the caller's bitmap.
        picture.drawTo(bitmap, QRect(-offset, scaledSize));
        return true;
    } catch (const std::exception&) {
        // A picture that cannot be decoded is no picture drawn: an empty bitmap of the
        // target's size passed for one, and a damaged background showed as nothing.
        if (failure)
            *failure = std::current_exception();
        return false;
    }
}

bool LoadImageAsGPBitmap(const QString& fileName, QImage& image)
{
    // Cleared first, so that every false answer leaves an empty image and not the caller's
    // previous picture.
    image = QImage();
    try {
        const ImageFileFormat* format = FindImageFileFormat(ImageFileExtension(fileName));
        if (!format || !(format->uses & LoadedAsPicture))
            return false;
        image = DecodeImageFile(fileName, format->kind).toImage();
        return image.width() > 0 && image.height() > 0;
    } catch (const std::exception&) {
        image = QImage();
        return false;
    }
}

bool TryLoadBitmap32(
    const QString& fileName, Bitmap32& bitmap, StretchFilter filter, std::exception_ptr* failure)
{
    try {
        // Everything the picture loader knows: the format table and the names registered as
        // JPEG at start-up, whatever LoadBitmap32FromFile's narrower list says.
        const QString extension = ImageFileExtension(fileName);
        const ImageFileFormat* format = FindImageFileFormat(extension);
        ImageKind kind = format ? format->kind : ImageKind::Unknown;
        // The registered names carry no dot, so mid(1) turns ".thumb" into "thumb" before the
        // search. The format table has precedence; the list is asked only about extensions it does
        // not know.
        if (!format && JpegPictureExtensions().contains(extension.mid(1), Qt::CaseInsensitive))
            kind = ImageKind::Jpeg;
        // Thrown to be caught at the end of this same function, so that these refusals reach
        // `failure` the same way as errors from the decoder.
        if (kind == ImageKind::Unknown)
            throw ImageFileError("unknown picture format");
        if (!QFileInfo::exists(fileName))
            throw ImageFileError("cannot open " + fileName.toStdString());
        // Decoding finishes before the bitmap is touched, so a file that cannot be decoded leaves
        // its previous contents in place.
        bitmap.assignImage(DecodeImageFile(fileName, kind).image());
        bitmap.setStretchFilter(filter);
        return true;
    } catch (const std::exception&) {
        if (failure)
            *failure = std::current_exception();
        return false;
    }
}

Bitmap32 GPBitmapToBitmap32(const QImage& image)
{
    return Bitmap32(image);
}

bool CopyGPBitmapToBitmap32(const QImage& image, Bitmap32& bitmap)
{
    try {
        bitmap.assignImage(image);
        return !bitmap.empty();
    } catch (const std::exception&) {
        bitmap.setSize(0, 0);
        return false;
    }
}

QImage Bitmap32ToGPBitmap(Bitmap32& bitmap, AlphaForm form)
{
    if (bitmap.empty())
        return {};
    // No pixels are copied, so drawing on the image changes the bitmap. The form only tells Qt how
    // to read the alpha; nothing is multiplied or divided, and the caller must name the form the
    // pixels already have.
    return QImage(reinterpret_cast<uchar*>(bitmap.bits()), bitmap.width(), bitmap.height(),
        bitmap.width() * 4,
        form == AlphaForm::Premultiplied ? QImage::Format_ARGB32_Premultiplied
                                         : QImage::Format_ARGB32);
}

int GetEncoderClsid(const QString& mimeType, QString& formatName)
{
    static const char* const Encoders[][2] = {
        {"image/bmp", "bmp"}, {"image/jpeg", "jpeg"}, {"image/tiff", "tiff"}, {"image/png", "png"}};
    int found = -1;
    // The index is the position in the table, so "image/jpeg" gives 1 and the name "jpeg";
    // reordering the rows changes the answers. The match is case-sensitive, and without one
    // formatName keeps its old value.
    for (int i = 0; i < int(std::size(Encoders)); ++i)
        if (mimeType == QLatin1String(Encoders[i][0])) {
            found = i;
            formatName = QLatin1String(Encoders[i][1]);
        }
    return found;
}

} // namespace albumen
