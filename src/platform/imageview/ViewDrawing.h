#pragma once

#include "platform/bitmap/Bitmap32.h"

#include <QPointF>
#include <QRect>
#include <vector>

// Small drawing routines the layers use on a view buffer. Everything is clipped to
// the given rectangle and to the buffer; colours are blended by their alpha.
namespace albumen::ViewDrawing {

// A repeating colour pattern along a line: each pixel advances the counter by step.
struct Stipple {
    std::vector<Color32> Colors;
    double Step = 1.0;
    double Counter = 0.0;
    Color32 Next();
};

void FillRect(Bitmap32& buffer, const QRect& rect, Color32 color, const QRect& clip);
void FrameRect(Bitmap32& buffer, const QRect& rect, Color32 color, const QRect& clip);
void StippleRect(Bitmap32& buffer, const QRect& rect, Stipple& stipple, const QRect& clip);
// A line from a to b, end points included.
void Line(Bitmap32& buffer, QPointF a, QPointF b, Color32 color, const QRect& clip);
void StippleLine(Bitmap32& buffer, QPointF a, QPointF b, Stipple& stipple, const QRect& clip);
void StipplePolygon(
    Bitmap32& buffer, const std::vector<QPointF>& points, Stipple& stipple, const QRect& clip);
void PolygonOutline(
    Bitmap32& buffer, const std::vector<QPointF>& points, Color32 color, const QRect& clip);

} // namespace albumen::ViewDrawing
