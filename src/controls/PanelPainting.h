#pragma once

// The classic panel drawing the kit's panels share: 3-D frames, bevels and the caption,
// so that every panel, spacer and label paints its edges the same way.

#include <QColor>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

class QPainter;
class QPalette;
class QFont;

namespace albumen {

enum class TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };

// A frame `width` pixels wide drawn inward from `rect`: the left column and top row in
// `topLeft`, the right column and bottom row in `bottomRight` (which owns the two corner
// pixels it shares with the other colour). `rect` shrinks by `width` on every side.
void Frame3D(
    QPainter& painter, QRect& rect, const QColor& topLeft, const QColor& bottomRight, int width);
// A bevel of the given cut: raised has the highlight top-left and the shadow bottom-right,
// lowered the reverse, space as raised; none draws nothing and keeps the rectangle.
void DrawBevel(QPainter& painter, QRect& rect, TBevelCut cut, int width, const QPalette& palette);
// An etched edge (a shadow line with a highlight line beside it) on the sides named by the
// flags, in the bits of the system's edge drawing (left 1, top 2, right 4, bottom 8).
void DrawEtchedEdge(QPainter& painter, const QRect& rect, int sides, const QPalette& palette);
// A one-pixel line from a to b with the end point left out, as the classic line drawing
// draws it; pixels outside the image are skipped.
void DrawLineExclusive(QImage& image, const QPoint& a, const QPoint& b, const QColor& color);
// The same along a polyline: every point but the last is drawn.
void DrawPolylineExclusive(QImage& image, const QList<QPoint>& points, const QColor& color);

} // namespace albumen
