#include "imaging/photo/OrderRender.h"

#include "foundation/files/FileUtils.h"
#include "foundation/files/ZTVirtualPath.h"
#include "imaging/photo/BitmapHelpers.h"
#include "imaging/photo/ImageFileFormats.h"
#include "imaging/photo/ImageFilter.h"
#include "imaging/photo/ImageProperties.h"
#include "imaging/photo/ImagingLog.h"
#include "imaging/photo/ZTImageTools.h"
#include "platform/bitmap/ImageCodec.h"
#include "platform/bitmap/JpegCodec.h"
#include "platform/bitmap/PictureSource.h"
#include "platform/files/SafeFileWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>

#include <cmath>
#include <exception>
#include <stdexcept>

namespace albumen {

namespace {

// A failed step of the order rendering: the photo would be printed wrong, so nothing is
// written and the order step fails.
class EOrderStepFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

void require(bool condition, const char* step)
{
    if (!condition)
        throw EOrderStepFailed(step);
}

QString targetFolderPath(const QString& folder)
{
    return PathAddSeparator(ExpandToNativePath(folder));
}

QString withExtension(const QString& fileName, const QString& extension)
{
    const int slash = fileName.lastIndexOf(QLatin1Char('/'));
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    return (dot > slash + 1 ? fileName.left(dot) : fileName) + extension;
}

// Photos in the project are "<id>.image" files: read as pictures by their content, full size.
// A photo whose decoder fails says why (damaged, refused, memory): an order that cannot be
// built names the photo and the reason.
Bitmap32 loadPhoto(const QString& fileName)
{
    const ImageFileFormat* format = FindImageFileFormat(ImageFileExtension(fileName));
    if (!format || !(format->uses & LoadedAsPicture))
        return Bitmap32();
    return DecodeImageFile(fileName, format->kind);
}

int px(double millimetres, int resolution)
{
    return int(std::lrint(millimetres / 25.4 * resolution));
}

void orientStep(Bitmap32& bitmap, const TFBImageProperties& p)
{
    std::int32_t rotation = 0, flip = 0;
    OrientationFromString(p.Orientation, rotation, flip);
    const int width = bitmap.width(), height = bitmap.height();
    ApplyRotation(bitmap, rotation);
    if (rotation == 1 || rotation == 3)
        require(bitmap.width() == height && bitmap.height() == width, "orientation");
    ApplyFlip(bitmap, flip);
}

void resizeStep(Bitmap32& bitmap, QSize target)
{
    require(!bitmap.empty(), "resize");
    require(
        StretchBitmap32(bitmap, target.width(), target.height(), StretchFilter::Lanczos), "resize");
    require(bitmap.width() == target.width() && bitmap.height() == target.height(), "resize");
}

// The oriented picture's pixel (x, y) comes from this pixel of the photo as stored: the
// orientation turns by `rotation` quarter turns clockwise, then mirrors by the `flip` bits.
QPoint storedPixel(int x, int y, int rotation, int flip, int storedWidth, int storedHeight)
{
    const bool quarter = rotation == 1 || rotation == 3;
    const int orientedWidth = quarter ? storedHeight : storedWidth;
    const int orientedHeight = quarter ? storedWidth : storedHeight;
    if (flip & 1)
        x = orientedWidth - 1 - x;
    if (flip & 2)
        y = orientedHeight - 1 - y;
    switch (rotation) {
    case 1:
        return QPoint(y, storedHeight - 1 - x);
    case 2:
        return QPoint(storedWidth - 1 - x, storedHeight - 1 - y);
    case 3:
        return QPoint(storedWidth - 1 - y, x);
    default:
        return QPoint(x, y);
    }
}

// The part of the oriented photo that the crop step keeps: the crop rectangle, then the cut to
// the placed box's aspect. Raises as the crop step does where a cut fails.
TRect printedPart(int width, int height, const TFBImageProperties& p, int resolution,
    float placedWidthMM, float placedHeightMM)
{
    TRect part = Rect(0, 0, width, height);
    const TRect& crop = p.CropRect;
    // Left and right both 0 is a crop nobody set: the whole picture is printed.
    const bool cropSet = !(crop.Left == 0 && crop.Right == 0);
    if (cropSet && (crop.Left > 0 || crop.Top > 0 || crop.Right < width || crop.Bottom < height)) {
        part = crop.Intersected(part);
        require(!part.IsEmpty(), "crop");
    }
    if (p.FitWhole)
        return part;
    const int placedWidth = px(placedWidthMM, resolution);
    const int placedHeight = px(placedHeightMM, resolution);
    require(placedWidth > 0 && placedHeight > 0, "crop");
    const float aspect = float(placedWidth) / float(placedHeight);
    const int w = part.Width(), h = part.Height();
    if (aspect >= float(w) / float(h)) {
        const int newHeight = int(std::lrint(w / aspect));
        require(newHeight > 0, "crop");
        const int top = part.Top + h / 2 - newHeight / 2;
        part = Rect(part.Left, top, part.Right, top + newHeight);
    } else {
        const int newWidth = int(std::lrint(aspect * h));
        require(newWidth > 0, "crop");
        const int left = part.Left + w / 2 - newWidth / 2;
        part = Rect(left, part.Top, left + newWidth, part.Bottom);
    }
    return part;
}

void cropStep(
    Bitmap32& bitmap, const TFBImageProperties& p, int resolution, float width, float height)
{
    require(!bitmap.empty(), "crop");
    const TRect part = printedPart(bitmap.width(), bitmap.height(), p, resolution, width, height);
    require(!part.IsEmpty() && part.Left >= 0 && part.Top >= 0 && part.Right <= bitmap.width()
            && part.Bottom <= bitmap.height(),
        "crop");
    if (part != Rect(0, 0, bitmap.width(), bitmap.height()))
        CropBitmap32ToRect(bitmap, part);
    require(bitmap.width() == part.Width() && bitmap.height() == part.Height(), "crop");
}

// The size the resize step gives a part of `partSize`.
QSize printedSize(
    QSize partSize, const TFBImageProperties& p, int resolution, float width, float height)
{
    int targetWidth = px(width, resolution);
    int targetHeight = px(height, resolution);
    require(targetWidth > 0 && targetHeight > 0 && !partSize.isEmpty(), "resize");
    if (p.FitWhole) {
        const double r = double(partSize.width()) / double(partSize.height());
        if (double(targetWidth) / double(targetHeight) > r)
            targetWidth = int(std::lrint(targetHeight * r));
        else
            targetHeight = int(std::lrint(targetWidth / r));
        require(targetWidth > 0 && targetHeight > 0, "resize");
    }
    return QSize(targetWidth, targetHeight);
}

// A JPEG photo decodes only the part that reaches the print, reduced by libjpeg where it is at
// least twice the printed size, and only that part is turned: the work of decoding, turning
// and cutting the whole photo shrinks to the printed part. At full scale the pixels are those
// of the whole way. False (nothing done) for other pictures, which take the whole way.
bool loadPrintedPart(const QString& source, const TFBImageProperties& p, int resolution,
    float width, float height, Bitmap32& bitmap, QSize& printed)
{
    // Only what the whole way would load as a picture, and only JPEG has parts to decode.
    const ImageFileFormat* format = FindImageFileFormat(ImageFileExtension(source));
    if (!format || !(format->uses & LoadedAsPicture) || !QFileInfo(source).isFile())
        return false;
    const PictureSource file(source);
    if (imageKindOfContent(file.read(0, 64), file.size()) != ImageKind::Jpeg)
        return false;
    const JpegInfo info = readJpegInfo(file);
    std::int32_t rotation = 0, flip = 0;
    OrientationFromString(p.Orientation, rotation, flip);
    const bool quarter = rotation == 1 || rotation == 3;
    const int orientedWidth = quarter ? info.height : info.width;
    const int orientedHeight = quarter ? info.width : info.height;
    if (orientedWidth <= 0 || orientedHeight <= 0)
        return false;
    const TRect part = printedPart(orientedWidth, orientedHeight, p, resolution, width, height);
    if (part.IsEmpty() || part.Left < 0 || part.Top < 0 || part.Right > orientedWidth
        || part.Bottom > orientedHeight)
        return false; // an odd cut: the whole way handles it as it always did
    printed = printedSize(QSize(part.Width(), part.Height()), p, resolution, width, height);

    const QPoint a = storedPixel(part.Left, part.Top, rotation, flip, info.width, info.height);
    const QPoint b
        = storedPixel(part.Right - 1, part.Bottom - 1, rotation, flip, info.width, info.height);
    const QRect stored(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
        QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
    int denominator = 1;
    for (const int d : {8, 4, 2})
        if (part.Width() / d >= 2 * printed.width() && part.Height() / d >= 2 * printed.height()) {
            denominator = d;
            break;
        }
    // The part in the reduced picture's pixels: every reduced pixel that the part touches.
    const QRect reduced = QRect(QPoint(stored.left() / denominator, stored.top() / denominator),
        QPoint((stored.right() + denominator) / denominator - 1,
            (stored.bottom() + denominator) / denominator - 1));
    bitmap = decodeJpegRegion(file, reduced, denominator);
    require(!bitmap.empty(), "load");
    const int decodedWidth = bitmap.width(), decodedHeight = bitmap.height();
    ApplyRotation(bitmap, rotation);
    if (quarter)
        require(bitmap.width() == decodedHeight && bitmap.height() == decodedWidth, "orientation");
    ApplyFlip(bitmap, flip);
    return true;
}

void maskStep(Bitmap32& bitmap, const TFBImageProperties& p, int resolution)
{
    const TMaskFrameData& data = p.MaskFrame;
    const TRect whole = Rect(0, 0, bitmap.width(), bitmap.height());
    if (data.Kind == mfSquareMask || data.Kind == mfRoundMask) {
        if (data.EffectName.isEmpty())
            return;
        if (!IsSafeEffectName(data.EffectName)) {
            ImagingLog(
                QStringLiteral("RenderOrderImage: \"%1\" is no effect name").arg(data.EffectName));
            return;
        }
        DrawMaskAlpha(bitmap, LoadMaskPicture(data.EffectName), whole);
    } else if (data.Kind == mfFrame) {
        // A framed photo printed without its frame would be a wrong print: a frame that
        // cannot be drawn fails the rendering.
        require(DrawFrameEffect(bitmap, data, whole,
                    double(std::lrint(double(data.FrameWidth) / 25.4 * resolution))),
            "frame");
    }
}

// The alpha channel as an 8-bit grey-palette PNG.
bool writeAlphaFile(const Bitmap32& bitmap, const QString& fileName)
{
    QImage alpha(bitmap.width(), bitmap.height(), QImage::Format_Indexed8);
    if (alpha.isNull())
        return false;
    QList<QRgb> grey(256);
    for (int i = 0; i < 256; ++i)
        grey[i] = qRgb(i, i, i);
    alpha.setColorTable(grey);
    for (int y = 0; y < bitmap.height(); ++y) {
        const Color32* source = bitmap.scanLine(y);
        uchar* target = alpha.scanLine(y);
        for (int x = 0; x < bitmap.width(); ++x)
            target[x] = uchar(alphaOf(source[x]));
    }
    SafeFileWriter file(fileName);
    if (!file.open())
        return false;
    QImageWriter writer(&file.device(), "png");
    return writer.write(alpha) && file.commit();
}

} // namespace

bool RenderOrderImage(const QString& sourceFile, const QString& targetFolder, int resolution,
    float width, float height, const TOrderRenderProgress& progress, std::exception_ptr* failure)
{
    const QString source = ExpandToNativePath(sourceFile);
    const QString target
        = withExtension(targetFolderPath(targetFolder) + QFileInfo(source).fileName().toLower(),
            QStringLiteral(".image"));
    const QString alphaFile = withExtension(target, QStringLiteral(".ach"));
    // Between two steps: the share done goes to the caller, who may cancel.
    constexpr int Steps = 7;
    int stepsDone = 0;
    const auto stepDone = [&] {
        ++stepsDone;
        if (!progress)
            return;
        bool cancel = false;
        progress(stepsDone * 100 / Steps, cancel);
        if (cancel && stepsDone < Steps)
            throw EOrderStepFailed("cancelled");
    };
    try {
        TFBImageProperties p = DefaultImageProperties();
        p.MaskFrame.Resource.reset(); // the default's loaded effect stays the default's
        ReadImagePropertiesFile(withExtension(source, QStringLiteral(".flt")), p);

        Bitmap32 bitmap;
        QSize printed;
        if (loadPrintedPart(source, p, resolution, width, height, bitmap, printed)) {
            stepDone();
            stepDone(); // turned along with the decoding
            stepDone(); // and cut to the printed part
        } else {
            bitmap = loadPhoto(source);
            require(!bitmap.empty(), "load");
            stepDone();
            orientStep(bitmap, p);
            stepDone();
            cropStep(bitmap, p, resolution, width, height);
            printed
                = printedSize(QSize(bitmap.width(), bitmap.height()), p, resolution, width, height);
            stepDone();
        }
        resizeStep(bitmap, printed);
        stepDone();
        ApplyAdjustments(bitmap, p);
        stepDone();
        maskStep(bitmap, p, resolution);
        stepDone();

        if (HasTransparentPixels(bitmap)) {
            require(writeAlphaFile(bitmap, alphaFile), "transparency file");
        } else if (QFileInfo::exists(alphaFile)) {
            QFile::remove(alphaFile); // left from an earlier rendering of another cut
        }
        if (!SaveBitmap32AsImage(bitmap, target, 90)) {
            QFile::remove(alphaFile);
            ImagingLog(QStringLiteral("RenderOrderImage: cannot write %1").arg(target));
            return false;
        }
        stepDone();
        return true;
    } catch (const std::exception& e) {
        ImagingLog(QStringLiteral("RenderOrderImage: %1: %2")
                       .arg(source, QString::fromLocal8Bit(e.what())));
        if (failure)
            *failure = std::current_exception();
    } catch (...) {
        ImagingLog(QStringLiteral("RenderOrderImage: %1: unknown error").arg(source));
        if (failure)
            *failure = std::current_exception();
    }
    return false;
}

bool CropImageFile(const QString& sourceFile, const QString& targetFolder, const TRect& rect,
    std::exception_ptr* failure)
{
    try {
        const QString source = ExpandToNativePath(sourceFile);
        const QString target
            = targetFolderPath(targetFolder) + QFileInfo(source).fileName().toLower();
        Bitmap32 bitmap = loadPhoto(source);
        if (bitmap.empty())
            return false;
        const int width = bitmap.width(), height = bitmap.height();
        const bool whole
            = rect.Left <= 0 && rect.Top <= 0 && rect.Right >= width && rect.Bottom >= height;
        if (!whole) {
            CropBitmap32ToRect(bitmap, rect);
            if (bitmap.width() != rect.Width() || bitmap.height() != rect.Height())
                throw std::runtime_error(QStringLiteral("Crop failed: %1 - %2 - %3 -%4 / %5 - %6")
                                             .arg(rect.Left)
                                             .arg(rect.Top)
                                             .arg(rect.Right)
                                             .arg(rect.Bottom)
                                             .arg(rect.Width())
                                             .arg(rect.Height())
                                             .toStdString());
        }
        return SaveBitmap32AsImage(bitmap, target, 90);
    } catch (const std::exception& e) {
        ImagingLog(QStringLiteral("CropImageFile: %1").arg(QString::fromLocal8Bit(e.what())));
        if (failure)
            *failure = std::current_exception();
    } catch (...) {
        if (failure)
            *failure = std::current_exception();
    }
    return false;
}

} // namespace albumen
