#pragma once

// How the vector engine's drawing rules map onto QPainter, written down once:
//
// - Matrices compose in front ("prepend"): QTransform::translate/scale/shear and the
//   QPainter equivalents do the same, so transforms are applied in the stored order.
// - Pixel centres: the drawings were made for a graphics whose pixel centres lie on whole
//   numbers; QPainter's lie on halves. BeginVectorGraphics shifts by half a pixel so a
//   rectangle from -0.5 to 9.5 covers exactly pixels 0..9. A graphics that asks for
//   "half" pixel offsets gets no shift (PixelOffset::Half).
// - Drawing is aliased unless a caller turns smoothing on.
// - Pens: caps and joins keep their numbers; a miter join falls back to bevel past the
//   limit (Qt::SvgMiterJoin); the stored miter limit is a ratio of the whole miter to the
//   stroke width, Qt's counts from the join point, so it is halved; dashes count in pen
//   widths on both sides; a width of 0 means no pen (never a cosmetic hairline).
// - Fill mode "alternate" is the odd-even rule; mirrored tiling of a gradient is
//   QGradient::ReflectSpread; preset blends are the gradient's stops.
// - String formats become drawText flags that never clip.

#include "imaging/vector/SVGTypes.h"

#include <QBrush>
#include <QFont>
#include <QPainterPath>
#include <QPen>

class QPainter;

namespace albumen {

struct TSVGFont;

enum class PixelOffset { Integer, Half };

// Aliased drawing with the pixel-centre shift of `offset`.
void BeginVectorGraphics(QPainter& painter, PixelOffset offset = PixelOffset::Integer);

QColor ArgbToColor(std::uint32_t argb);
QPen PenFromDescription(const TSVGPen& pen);
QBrush BrushFromDescription(const TSVGBrush& brush);
QPainterPath PainterPathFromPath(const TSVGPath& path);
// A font in points, as the graphics' resolution turns points into pixels.
QFont FontFromDescription(const TSVGFont& font);
// Alignment flags for drawText: 0 near, 1 centre, 2 far; right to left swaps near and
// far on the horizontal axis. Texts are never clipped; boxed texts wrap at words.
int TextFlags(const TSVGFont& font, bool wrapWords);

} // namespace albumen
