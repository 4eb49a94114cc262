#pragma once

#include "imaging/photo/TRect.h"
#include "platform/bitmap/Bitmap32.h"

#include <QSize>

namespace albumen {

// (width, height) scaled to fit inside (maxWidth, maxHeight) keeping the aspect, the free
// side rounded half to even; (-1, -1) when width or height is 0 or less.
QSize FitSizeProportional(int width, int height, int maxWidth, int maxHeight);

// The target takes the source's size fitted into the maximum and the source stretched over it
// with the filter; a translucent source (master alpha below 255) is blended over a
// checkerboard. The source's filter and draw mode are restored afterwards.
void DrawBitmap32Fitted(
    Bitmap32& target, Bitmap32& source, int maxWidth, StretchFilter filter, int maxHeight);

// Fills the whole bitmap with squares of 2^(shift - 1) pixels; the top-left square has the
// second colour.
void FillCheckerboard(Bitmap32& bitmap, Color32 first, Color32 second, int shift);

// Resamples the bitmap in place to exactly width x height with the filter, which it keeps.
void ResizeBitmap32(Bitmap32& bitmap, int width, int height, StretchFilter filter);

// Cuts the bitmap in place to (x, y, width, height): x and y below 0 become 0, an origin at
// or beyond the far edge moves back inside; parts outside the source stay transparent.
// Draw mode, master alpha and stretch filter stay.
void CropBitmap32(Bitmap32& bitmap, int x, int y, int width, int height);

// Cuts the bitmap in place to the rectangle (right and bottom exclusive) clipped to it.
void CropBitmap32ToRect(Bitmap32& bitmap, const TRect& rect);

} // namespace albumen
