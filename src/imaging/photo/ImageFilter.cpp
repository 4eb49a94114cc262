/*
 * Runs a photo's stored settings over a Bitmap32 in place, and also turns a bitmap freely about
 * its centre. ApplyImageProperties drives the whole chain: orientation first, then the tone and
 * colour steps of ApplyAdjustments, then one mask or frame, and last a scan for transparency that
 * picks the draw mode. Masks are loaded from the effect library and stretched over a rectangle
 * here, while frames are handed to the functions held by FrameEffectServices. The steps raise on
 * failure, and ApplyImageProperties turns whatever is raised into a log line and false, so code
 * that calls a step directly has to catch for itself.
 */
#include "imaging/photo/ImageFilter.h"

#include "foundation/ui/ZTCommonUtilities.h"
#include "imaging/photo/AutoCorrection.h"
#include "imaging/photo/BlendModes.h"
#include "imaging/photo/ColorAdjust.h"
#include "imaging/photo/ImagingLog.h"
#include "imaging/photo/PhotoEffects.h"
#include "imaging/photo/ZTImageTools.h"
#include "platform/bitmap/AffineTransformation.h"
#include "platform/bitmap/ImageFileError.h"
#include "platform/bitmap/ParallelRows.h"
#include "platform/bitmap/Resampler.h"

#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <new>
#include <vector>

namespace albumen {

namespace {

constexpr double Pi = 3.14159265358979323846;

// The picture stretched (nearest neighbour) over `rect` of the bitmap, clipped to it, handed
// to `combine` pixel by pixel in bands so a full-size photo needs no second full-size buffer.
template <typename Combine>
void drawStretchedNearest(
    Bitmap32& bitmap, const Bitmap32& picture, const TRect& rect, Combine combine)
{
    // An empty rectangle or picture leaves the bitmap as it is, so a caller that has already
    // cleared the alpha ends with a wholly transparent bitmap.
    if (rect.IsEmpty() || picture.empty() || bitmap.empty())
        return;
    const QRect dest = rect.toQRect() & bitmap.boundsRect();
    if (dest.isEmpty())
        return;
    const QSize stretched(rect.Width(), rect.Height());
    constexpr int Band = 256;
    bitmap.bits(); // detach shared pixels here, not in every worker at once
    detail::parallelChunks(
        dest.height(), Band, (long long)dest.width() * dest.height() * 4, [&](int begin, int end) {
            // The window is the visible part in the coordinates of the stretched picture, not of
            // the bitmap. With rect.Left at -20 the clipped dest starts at 0, so the window starts
            // at column 20 and the cut-off part is skipped without shifting the rest.
            const QRect window(
                dest.left() - rect.Left, dest.top() - rect.Top + begin, dest.width(), end - begin);
            std::vector<Color32> buffer(std::size_t(window.width()) * window.height());
            // The buffer is packed to the window's width, which is why the same width serves as
            // the row stride here and in the loop below.
            resampleInto(picture, picture.boundsRect(), stretched, window, StretchFilter::Nearest,
                buffer.data(), window.width());
            for (int y = 0; y < window.height(); ++y) {
                Color32* row = bitmap.scanLine(dest.top() + begin + y) + dest.left();
                const Color32* source = buffer.data() + std::size_t(y) * window.width();
                for (int x = 0; x < window.width(); ++x)
                    combine(source[x], row[x]);
            }
        });
}

// Gives every pixel the same alpha and keeps its colour. The mask step calls it with 0 before
// drawing, so whatever lies outside the mask's rectangle stays invisible.
void setAlphaEverywhere(Bitmap32& bitmap, unsigned alpha)
{
    const int width = bitmap.width();
    bitmap.bits(); // detach shared pixels here, not in every worker at once
    // An empty bitmap is passed on as 0 rows, so no worker asks for a scan line.
    detail::parallelChunks(bitmap.empty() ? 0 : bitmap.height(), 64,
        (long long)width * bitmap.height(), [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                Color32* row = bitmap.scanLine(y);
                for (int x = 0; x < width; ++x)
                    row[x] = withAlpha(row[x], alpha);
            }
        });
}

} // namespace

// Finds the picture through EffectFileName, which gives an empty path for a name it refuses; no
// file has that path, so such a name ends in the "not found" error as well.
Bitmap32 LoadMaskPicture(const QString& effectName)
{
    const QString fileName = EffectFileName(effectName, QStringLiteral(".image"));
    if (!QFileInfo(fileName).isFile())
        throw ImageFileError(
            (QStringLiteral("Mask picture not found: %1").arg(fileName)).toStdString());
    // ".image" files are read as pictures by their content, as the library stores them.
    QImage picture;
    if (!LoadImageAsGPBitmap(fileName, picture))
        throw ImageFileError(
            (QStringLiteral("Mask picture cannot be read: %1").arg(fileName)).toStdString());
    return GPBitmapToBitmap32(picture);
}

// Values other than 1, 2 and 3, negative ones included, leave the bitmap alone; they are not
// reduced modulo 4.
void ApplyRotation(Bitmap32& bitmap, int quarterTurns)
{
    switch (quarterTurns) {
    case 1:
        bitmap.rotate90Clockwise();
        break;
    case 2:
        bitmap.rotate180();
        break;
    case 3:
        bitmap.rotate90CounterClockwise();
        break;
    default:
        break;
    }
}

// The two bits are independent: 3 flips both ways, which is the same as a half turn.
void ApplyFlip(Bitmap32& bitmap, int flip)
{
    if (flip & 1)
        bitmap.flipHorizontal();
    if (flip & 2)
        bitmap.flipVertical();
}

void ApplyOrientation(Bitmap32& bitmap, const QString& orientation)
{
    std::int32_t rotation = 0;
    std::int32_t flip = 0;
    OrientationFromString(orientation, rotation, flip);
    // The turn has to come before the flip. After a quarter turn the two do not commute, and
    // OrientRect undoes them in exactly the reverse order, so swapping them here would put the
    // crop rectangle on the wrong part of the photo.
    ApplyRotation(bitmap, rotation);
    ApplyFlip(bitmap, flip);
}

void ApplySharpen(Bitmap32& bitmap, int amount)
{
    if (amount > 0)
        Sharpen(bitmap, bitmap, amount);
}

// The modes exclude each other; a number outside 1 to 4 means no correction.
void ApplyAutoCorrection(Bitmap32& bitmap, int mode)
{
    switch (mode) {
    case 1:
        AutoLevels32(bitmap);
        break;
    case 2:
        AutoWhitePoints(bitmap);
        break;
    case 3:
        AutoEqualize(bitmap);
        break;
    case 4:
        AutoContrastStretch(bitmap);
        break;
    default:
        break;
    }
}

void ApplyBrightnessContrast(Bitmap32& bitmap, int brightnessPercent, int contrastPercent)
{
    // Percent becomes a step on the 0 to 255 scale, cut towards zero: 100 gives 255, 50 gives 127
    // and -1 gives -2. ApplyAdjustments repeats this arithmetic, and both must round alike to give
    // the same pixels.
    const int b = brightnessPercent * 255 / 100;
    const int c = contrastPercent * 255 / 100;
    if (b != 0 || c != 0)
        AdjustBrightnessContrast(bitmap, bitmap, b, c);
}

void ApplyColorShift(Bitmap32& bitmap, int redPercent, int greenPercent, int bluePercent)
{
    const int r = redPercent * 255 / 100;
    const int g = greenPercent * 255 / 100;
    const int b = bluePercent * 255 / 100;
    if (r != 0 || g != 0 || b != 0)
        AdjustColorShift(bitmap, bitmap, r, g, b);
}

void ApplyHueSaturationLightness(Bitmap32& bitmap, int hue, int saturation, int lightness)
{
    if (hue == 0 && saturation == 0 && lightness == 0)
        return;
    // The tables are not passed as arguments: the first call leaves them where the second one
    // finds them. The two calls belong together in this order, with no other table build between
    // them.
    BuildHSLTables(hue, saturation, lightness);
    AdjustHueSaturationLightness(bitmap);
}

void ApplyToning(Bitmap32& bitmap, int toning)
{
    // Maps the stored toning number to a preset of ApplyPhotoEffect: 1 gives 0, 2 gives 5, 3 gives
    // 6 and 4 gives 7. Slot 0 only fills the gap, as the range check below keeps it from being
    // read.
    static constexpr int Presets[5] = {-1, 0, 5, 6, 7};
    if (toning >= 1 && toning <= 4)
        ApplyPhotoEffect(bitmap, Presets[toning]);
}

// Sharpening and automatic correction work on the pixels as they come; brightness, contrast and
// colour shift are then folded into one table per channel. Hue, saturation, lightness and toning
// follow as passes of their own.
void ApplyAdjustments(Bitmap32& bitmap, const TFBImageProperties& p)
{
    ApplySharpen(bitmap, p.Sharpness);
    ApplyAutoCorrection(bitmap, p.AutoCorrection);
    const int b = p.Brightness * 255 / 100;
    const int c = p.Contrast * 255 / 100;
    const int r = p.RedShift * 255 / 100;
    const int g = p.GreenShift * 255 / 100;
    const int bl = p.BlueShift * 255 / 100;
    const bool toneStep = b != 0 || c != 0;
    const bool shiftStep = r != 0 || g != 0 || bl != 0;
    if (toneStep || shiftStep) {
        // Both steps are per-channel tables: one pass through their composition gives the
        // same pixels as two passes.
        TByteTable tone;
        // Starts as the identity, so with a colour shift alone the channel tables below hold just
        // the shift.
        for (int i = 0; i < 256; ++i)
            tone[i] = std::uint8_t(i);
        if (toneStep) {
            const TByteTable brightness = BrightnessTable(b);
            const TByteTable contrast = ContrastTable(c);
            // Brightness is looked up first and its result goes through contrast. The reverse
            // nesting would give other pixels, because each table holds only 0 to 255 and what it
            // clips is lost to the next.
            for (int i = 0; i < 256; ++i)
                tone[i] = contrast[brightness[i]];
        }
        TByteTable red = tone, green = tone, blue = tone;
        if (shiftStep) {
            // A colour shift is a brightness change of one channel, hence the same table builder.
            // It is applied to the output of the tone table, which keeps it after contrast.
            const TByteTable rs = BrightnessTable(r), gs = BrightnessTable(g),
                             bs = BrightnessTable(bl);
            for (int i = 0; i < 256; ++i) {
                red[i] = rs[tone[i]];
                green[i] = gs[tone[i]];
                blue[i] = bs[tone[i]];
            }
        }
        ApplyChannelTables(bitmap, red, green, blue);
    }
    ApplyHueSaturationLightness(bitmap, p.HueShift, p.SaturationShift, p.LightnessShift);
    ApplyToning(bitmap, p.Toning);
}

void DrawMaskAlpha(Bitmap32& bitmap, const Bitmap32& mask, const TRect& rect)
{
    drawStretchedNearest(
        bitmap, mask, rect, [](Color32 f, Color32& t) { PixelCombineSetAlpha(f, t, 255); });
}

// Without UseColor the mask's blue value becomes the photo's alpha. With UseColor a coloured sheet
// with the mask as its hole is built and drawn over the photo. An empty name does nothing, and a
// refused name is logged and leaves the photo uncut.
void ApplyMaskEffect(Bitmap32& bitmap, const TMaskFrameData& data, const TRect& rect)
{
    if (data.EffectName.isEmpty())
        return;
    if (!IsSafeEffectName(data.EffectName)) {
        ImagingLog(
            QStringLiteral("ApplyMaskEffect: \"%1\" is no effect name").arg(data.EffectName));
        return;
    }
    // Loaded before the first change to the bitmap, so a missing or unreadable mask raises while
    // the photo is still whole.
    const Bitmap32 mask = LoadMaskPicture(data.EffectName);
    if (!data.UseColor) {
        setAlphaEverywhere(bitmap, 0);
        DrawMaskAlpha(bitmap, mask, rect);
        return;
    }
    // The width in millimetres is scaled and turned into pixels; a negative result counts as no
    // border. The sums below are taken in 64 bits because a border of 2,000,000,000 would add
    // 4,000,000,000 to the width, past the int limit of 2,147,483,647.
    const int border = std::max(
        0, MMToPixels(data.Resolution, double(data.FrameWidth) * double(data.ScaleFactor)));
    // A damaged settings file can ask for a border no picture can hold: that is a failed
    // step, not a picture of wrapped-around size.
    const qint64 pictureWidth = qint64(mask.width()) + 2 * qint64(border);
    const qint64 pictureHeight = qint64(mask.height()) + 2 * qint64(border);
    if (pictureWidth > std::numeric_limits<int>::max()
        || pictureHeight > std::numeric_limits<int>::max())
        throw std::bad_alloc();
    Bitmap32 picture{int(pictureWidth), int(pictureHeight)};
    // Fills the whole sheet, but only the border keeps this value; the loop below overwrites the
    // inside.
    picture.clear(data.Color);
    const Color32 rgb = data.Color & 0x00FFFFFFu;
    for (int y = 0; y < mask.height(); ++y) {
        const Color32* source = mask.scanLine(y);
        // Shifted by the border both down and across, so the mask sits in the middle of the sheet.
        // The target row is wide enough because the sheet is the mask plus two borders.
        Color32* target = picture.scanLine(y + border) + border;
        for (int x = 0; x < mask.width(); ++x)
            target[x] = rgb | (Color32(255 - blueOf(source[x])) << 24);
    }
    setAlphaEverywhere(bitmap, 0);
    drawStretchedNearest(
        bitmap, picture, rect, [](Color32 f, Color32& t) { PixelCombineTint(f, t, 255); });
}

bool DrawFrameEffect(
    Bitmap32& bitmap, const TMaskFrameData& data, const TRect& rect, double widthPixels)
{
    if (data.EffectName.isEmpty())
        return true;
    const QString fileName = EffectFileName(data.EffectName, QStringLiteral(".image"));
    // An empty path is the sign of a refused name; it does not mean that the file is missing.
    // Whether the file exists is left to the frame engine.
    if (fileName.isEmpty()) {
        ImagingLog(QStringLiteral("Frame: \"%1\" is no effect name").arg(data.EffectName));
        return false;
    }
    // A broken frame file raises (the frame engine answers nothing else).
    FrameEffectServices().ApplyFrame(bitmap, fileName, rect, data.Color, widthPixels);
    return true;
}

// Only the false for a refused name is dropped here. An exception from the frame engine passes
// through and makes ApplyImageProperties return false.
void ApplyFrameEffect(
    Bitmap32& bitmap, const TMaskFrameData& data, const TRect& rect, double widthPixels)
{
    // On the screen a frame that cannot be drawn is left out: the photo still shows.
    DrawFrameEffect(bitmap, data, rect, widthPixels);
}

// Workers share one flag and look at it before each row, so the scan ends soon after the first
// hit. Relaxed order is enough for that look: the flag only goes from false to true, and a late
// view of it costs a few more rows, not a wrong answer. An empty bitmap gives false.
bool HasTransparentPixels(const Bitmap32& bitmap)
{
    std::atomic<bool> found{false};
    const int width = bitmap.width();
    detail::parallelChunks(bitmap.empty() ? 0 : bitmap.height(), 64,
        (long long)width * bitmap.height(), [&](int begin, int end) {
            for (int y = begin; y < end && !found.load(std::memory_order_relaxed); ++y) {
                const Color32* row = bitmap.scanLine(y);
                for (int x = 0; x < width; ++x)
                    if (alphaOf(row[x]) < 255) {
                        found = true;
                        return;
                    }
            }
        });
    return found;
}

bool ApplyImageProperties(Bitmap32& bitmap, TFBImageProperties& p, std::uint8_t flags)
{
    try {
        if (!(flags & pfNoOrientation))
            ApplyOrientation(bitmap, p.Orientation);
        // Leaves before the transparency scan, so HasTransparency and the draw mode keep their
        // former values. Together with pfNoOrientation nothing is done and the result is still
        // true.
        if (flags & pfOrientationOnly)
            return true;
        ApplyAdjustments(bitmap, p);
        if (!(flags & pfNoMaskFrame)) {
            // Kinds other than the two masks and the frame draw nothing here. The frame width goes
            // from millimetres to pixels at 25.4 mm to the inch: 10 mm at 254 dots per inch and
            // scale 1 is 100 pixels.
            const TMaskFrameData& data = p.MaskFrame;
            if (data.Kind == mfSquareMask || data.Kind == mfRoundMask)
                ApplyMaskEffect(bitmap, data, p.MaskRect);
            else if (data.Kind == mfFrame)
                ApplyFrameEffect(bitmap, data, p.MaskRect,
                    double(data.FrameWidth) / 25.4 * data.Resolution * double(data.ScaleFactor));
        }
        // Scanned after the mask or frame, since a mask is what usually makes an opaque photo
        // transparent. When a step raises, this line is not reached and the old value stays.
        p.HasTransparency = HasTransparentPixels(bitmap);
        bitmap.setDrawMode(p.HasTransparency ? DrawMode::Blend : DrawMode::Opaque);
        return true;
    } catch (const std::exception& e) {
        ImagingLog(
            QStringLiteral("ApplyImageProperties: %1").arg(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        ImagingLog(QStringLiteral("ApplyImageProperties: unknown error"));
    }
    return false;
}

double RotationZoom(int width, int height, RotateFit fit, double angle)
{
    if (width <= 0 || height <= 0)
        return 1.0;
    // Measures the upright box around the turned picture and shrinks until it fits. A 400 x 300
    // picture turned by 90 degrees has a 300 x 400 box, so the smaller ratio, 300 / 400, gives a
    // zoom of 0.75.
    if (fit == RotateFit::ShowWhole) {
        const double radians = angle * Pi / 180.0;
        const double c = std::fabs(std::cos(radians));
        const double s = std::fabs(std::sin(radians));
        const double boxWidth = width * c + height * s;
        const double boxHeight = width * s + height * c;
        return std::min(width / boxWidth, height / boxHeight);
    }
    // A turn by a and by a + 180 needs the same zoom; folding the angle into 0..180 keeps
    // the tangent finite.
    double a = std::fmod(std::fabs(angle), 180.0);
    const double large = std::max(width, height);
    const double small = std::min(width, height);
    // Gives, in whole pixels, the longer side of the largest rectangle of the picture's own shape
    // that fits inside the turned picture. For 400 x 300 at 45 degrees that is 424.26 / 1.75,
    // rounded to 242.
    const auto inscribed = [&](double degrees) {
        const double radians = degrees * Pi / 180.0;
        return double(
            std::lrint((small / std::cos(radians)) / (small / large + std::tan(radians))));
    };
    if (a < 90) {
        const double n = inscribed(a);
        // Enlarges that inner rectangle back to full size: 400 / 242 is about 1.65, and at 0
        // degrees the result is 1. The test avoids a division by zero when a tiny picture rounds
        // down to nothing.
        return n >= 1 ? large / n : 1.0;
    }
    const double n = inscribed(a - 90);
    const double m = double(std::lrint(n * small / large));
    return m >= 1 ? large / m : 1.0;
}

// The result has the size of the original; whatever turns out of the frame is cut off. There is no
// shortcut for an angle of 0, so the outermost pixels are cleared then too.
void RotateBitmap32(Bitmap32& bitmap, RotateFit fit, float angle)
{
    if (bitmap.empty())
        return;
    const int width = bitmap.width();
    const int height = bitmap.height();
    Bitmap32 working(width, height);
    working.clear(0x00FFFFFFu);

    // The source bitmap's own modes steer how it is drawn into the working one, so they are
    // changed for the drawing and put back at the end.
    const DrawMode oldMode = bitmap.drawMode();
    const CombineMode oldCombine = bitmap.combineMode();
    const StretchFilter oldFilter = bitmap.stretchFilter();
    bitmap.setStretchFilter(StretchFilter::Linear);
    bitmap.setDrawMode(DrawMode::Blend);
    bitmap.setCombineMode(CombineMode::Merge); // the working bitmap is transparent
    // Transparent edges let the turned borders blend instead of stair-stepping.
    for (int x = 0; x < width; ++x) {
        bitmap.scanLine(0)[x] = withAlpha(bitmap.scanLine(0)[x], 0);
        bitmap.scanLine(height - 1)[x] = withAlpha(bitmap.scanLine(height - 1)[x], 0);
    }
    for (int y = 0; y < height; ++y) {
        Color32* row = bitmap.scanLine(y);
        row[0] = withAlpha(row[0], 0);
        row[width - 1] = withAlpha(row[width - 1], 0);
    }

    const double z = RotationZoom(width, height, fit, angle);
    AffineTransformation transformation;
    // These calls must stay in this order: the centre moves to the origin, the picture is turned
    // and zoomed there, and then it moves back. Without the first move it would turn about its top
    // left corner.
    transformation.translate(-width / 2.0, -height / 2.0);
    transformation.rotate(0, 0, angle);
    transformation.scale(z, z);
    transformation.translate(width / 2.0, height / 2.0);
    transformBitmap32(working, bitmap, transformation);

    bitmap.takeOver(working);
    // Set after the pixels have been taken over, so the caller's modes hold whatever the working
    // bitmap brought along.
    bitmap.setDrawMode(oldMode);
    bitmap.setCombineMode(oldCombine);
    bitmap.setStretchFilter(oldFilter);
}

} // namespace albumen
