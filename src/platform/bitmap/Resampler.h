#pragma once

#include "platform/bitmap/Color32.h"

#include <QRect>
#include <QSize>

namespace albumen {

class Bitmap32;

// The filters a bitmap is stretched with. The numbers are stored in settings and passed by
// callers ("5 = Lanczos"), so they must not change.
enum class StretchFilter {
    Nearest = 0, // the source pixel under the centre of each target pixel
    Draft = 1, // area average when shrinking, linear when enlarging: quick and clean
    Linear = 2, // triangle, radius 1
    Cosine = 3, // raised cosine, radius 1
    Spline = 4, // cubic B-spline, radius 2 (soft)
    Lanczos = 5, // Lanczos-3, radius 3 (sharp; the photo filter)
    Mitchell = 6, // Mitchell-Netravali B = C = 1/3, radius 2
};

// The continuous kernel of a filter and its radius in source pixels at scale 1 (Nearest and
// Draft report the box they use). Exposed so tests can compute references independently.
double stretchKernel(StretchFilter filter, double x);
double stretchKernelRadius(StretchFilter filter);

// Resamples `sourceRect` of `source` (clipped to the source) to a picture of `targetSize`
// and writes the part `window` of that picture (in target coordinates, clipped to it) to
// `out`, row by row with `outStride` pixels per row. Every channel, alpha included, is
// filtered on its own. Taps beyond the source rectangle repeat its edge pixels, so edges
// never darken. Shrinking widens the kernel by the scale, so every source pixel counts.
// Large jobs are spread over the processor's cores.
void resampleInto(const Bitmap32& source, const QRect& sourceRect, QSize targetSize,
    const QRect& window, StretchFilter filter, Color32* out, int outStride);

// Convenience: the whole resampled picture as a new bitmap (draw settings not copied).
Bitmap32 resampled(const Bitmap32& source, QSize targetSize, StretchFilter filter);

} // namespace albumen
