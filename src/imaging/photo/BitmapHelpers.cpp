#include "imaging/photo/BitmapHelpers.h"

#include "foundation/text/Numbers.h"
#include "platform/bitmap/ParallelRows.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace albumen {

QSize FitSizeProportional(int width, int height, int maxWidth, int maxHeight)
{
    if (width <= 0 || height <= 0)
        return QSize(-1, -1);
    const double r = double(width) / height;
    const double box = double(maxWidth) / maxHeight;
    if (r > box)
        return QSize(maxWidth, RoundHalfEvenToInt(maxWidth / r));
    return QSize(RoundHalfEvenToInt(r * maxHeight), maxHeight);
}

void FillCheckerboard(Bitmap32& bitmap, Color32 first, Color32 second, int shift)
{
    const int s = ((shift - 1) % 32 + 32) % 32;
    for (int y = 0; y < bitmap.height(); ++y) {
        Color32* row = bitmap.scanLine(y);
        const int rowParity = (y >> s) & 1;
        for (int x = 0; x < bitmap.width(); ++x)
            row[x] = (((x >> s) ^ rowParity) & 1) ? first : second;
    }
}

void DrawBitmap32Fitted(
    Bitmap32& target, Bitmap32& source, int maxWidth, StretchFilter filter, int maxHeight)
{
    const QSize fitted = FitSizeProportional(source.width(), source.height(), maxWidth, maxHeight);
    if (fitted.width() <= 0 || fitted.height() <= 0) {
        target.setSize(0, 0);
        return;
    }
    const StretchFilter oldFilter = source.stretchFilter();
    const DrawMode oldMode = source.drawMode();
    target.setSize(fitted.width(), fitted.height());
    if (source.masterAlpha() < 255) {
        FillCheckerboard(target, 0xFFFFFFFFu, 0xFFCCCCCCu, 3);
        source.setDrawMode(DrawMode::Blend);
    }
    source.setStretchFilter(filter);
    source.drawTo(target, target.boundsRect());
    source.setStretchFilter(oldFilter);
    source.setDrawMode(oldMode);
}

void ResizeBitmap32(Bitmap32& bitmap, int width, int height, StretchFilter filter)
{
    bitmap.setStretchFilter(filter);
    if (width == bitmap.width() && height == bitmap.height())
        return;
    Bitmap32 result = resampled(bitmap, QSize(width, height), filter);
    bitmap.takeOver(result);
}

void CropBitmap32(Bitmap32& bitmap, int x, int y, int width, int height)
{
    x = std::max(x, 0);
    y = std::max(y, 0);
    if (y >= bitmap.height())
        y = bitmap.height() - height - 1;
    if (x >= bitmap.width())
        x = bitmap.width() - width - 1;
    if (width > 0 && height > 0 && x >= 0 && y >= 0 && x + width <= bitmap.width()
        && y + height <= bitmap.height()) {
        // The usual cut lies wholly inside the picture. Pixels of its own are cut where they
        // lie; shared ones have their rows copied as they are, over all cores, into pixels that
        // need no clearing first (a cut of a large photo is tens of megabytes).
        if (bitmap.cropInPlace(QRect(x, y, width, height)))
            return;
        QImage cut = Bitmap32::uninitialisedImage(width, height);
        const std::size_t rowBytes = std::size_t(width) * sizeof(Color32);
        const Bitmap32& source = bitmap; // read only: no core detaches shared pixels
        uchar* target = cut.bits();
        const qsizetype targetStride = cut.bytesPerLine();
        detail::parallelChunks(height, 64, (long long)width * height, [&](int begin, int end) {
            for (int row = begin; row < end; ++row)
                std::memcpy(target + row * targetStride, source.scanLine(y + row) + x, rowBytes);
        });
        Bitmap32 result(cut);
        bitmap.takeOver(result);
        return;
    }
    Bitmap32 result(width, height); // cleared to transparent black
    if (!result.empty()) {
        // Copied as they are: blending translucent pixels onto the transparent new bitmap
        // would turn them fully transparent and lose them.
        const DrawMode mode = bitmap.drawMode();
        bitmap.setDrawMode(DrawMode::Opaque);
        bitmap.drawTo(result, QRect(0, 0, width, height), QRect(x, y, width, height));
        bitmap.setDrawMode(mode);
    }
    bitmap.takeOver(result);
}

void CropBitmap32ToRect(Bitmap32& bitmap, const TRect& rect)
{
    const TRect clipped = rect.Intersected(Rect(0, 0, bitmap.width(), bitmap.height()));
    CropBitmap32(bitmap, clipped.Left, clipped.Top, clipped.Width(), clipped.Height());
}

} // namespace albumen
