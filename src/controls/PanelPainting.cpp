/*
 * Paints edges as one-pixel filled rectangles and plots lines straight into images. DrawBevel
 * picks the two colours and leaves the geometry to Frame3D, which shrinks the caller's rectangle
 * so that further frames or content can follow inside it. DrawEtchedEdge leaves its rectangle
 * alone, and the polyline is a chain of single lines.
 */
#include "controls/PanelPainting.h"

#include "controls/ControlColors.h"

#include <QPainter>
#include <QPalette>

namespace albumen {

void Frame3D(
    QPainter& painter, QRect& rect, const QColor& topLeft, const QColor& bottomRight, int width)
{
    // Stops early once the rectangle is used up: a width of 3 on a 4 by 4 rectangle paints two
    // rings, 4 by 4 and 2 by 2.
    for (int i = 0; i < width && rect.width() > 0 && rect.height() > 0; ++i) {
        const int l = rect.left();
        const int t = rect.top();
        const int r = rect.right();
        const int b = rect.bottom();
        painter.fillRect(QRect(l, t, 1, b - t), topLeft); // rows t .. b-1
        // QRect's right() and bottom() are the last pixels inside, so a 10 by 5 rectangle at the
        // origin has r = 9 and b = 4, and this row ends at column 8.
        painter.fillRect(QRect(l, t, r - l, 1), topLeft); // columns l .. r-1
        painter.fillRect(QRect(r, t, 1, b - t + 1), bottomRight);
        painter.fillRect(QRect(l, b, r - l + 1, 1), bottomRight);
        rect.adjust(1, 1, -1, -1);
    }
}

void DrawBevel(QPainter& painter, QRect& rect, TBevelCut cut, int width, const QPalette& palette)
{
    if (cut == TBevelCut::bvNone)
        return;
    const QColor highlight = ControlColorToQColor(clBtnHighlight, palette);
    const QColor shadow = ControlColorToQColor(clBtnShadow, palette);
    if (cut == TBevelCut::bvLowered)
        Frame3D(painter, rect, shadow, highlight, width);
    else
        Frame3D(painter, rect, highlight, shadow, width);
}

void DrawEtchedEdge(QPainter& painter, const QRect& rect, int sides, const QPalette& palette)
{
    const QColor highlight = ControlColorToQColor(clBtnHighlight, palette);
    const QColor shadow = ControlColorToQColor(clBtnShadow, palette);
    const int l = rect.left();
    const int t = rect.top();
    const int r = rect.right();
    const int b = rect.bottom();
    if (sides & 1) {
        painter.fillRect(QRect(l, t, 1, rect.height()), shadow);
        painter.fillRect(QRect(l + 1, t, 1, rect.height()), highlight);
    }
    if (sides & 2) {
        painter.fillRect(QRect(l, t, rect.width(), 1), shadow);
        painter.fillRect(QRect(l, t + 1, rect.width(), 1), highlight);
    }
    if (sides & 4) {
        // On the right and bottom the pair lies inward, so the highlight takes the outermost line;
        // on the left and top the shadow does.
        painter.fillRect(QRect(r - 1, t, 1, rect.height()), shadow);
        painter.fillRect(QRect(r, t, 1, rect.height()), highlight);
    }
    if (sides & 8) {
        painter.fillRect(QRect(l, b - 1, rect.width(), 1), shadow);
        painter.fillRect(QRect(l, b, rect.width(), 1), highlight);
    }
}

void DrawLineExclusive(QImage& image, const QPoint& a, const QPoint& b, const QColor& color)
{
    // One pixel per step along the longer axis. Equal end points give no steps, so the divisions
    // below never see zero.
    const int steps = std::max(std::abs(b.x() - a.x()), std::abs(b.y() - a.y()));
    for (int i = 0; i < steps; ++i) {
        const int x = a.x() + (b.x() - a.x()) * i / steps;
        // Integer division cuts towards zero: from (0,0) to (4,2) the pixels are (0,0), (1,0),
        // (2,1) and (3,1).
        const int y = a.y() + (b.y() - a.y()) * i / steps;
        if (image.rect().contains(x, y))
            image.setPixelColor(x, y, color);
    }
}

void DrawPolylineExclusive(QImage& image, const QList<QPoint>& points, const QColor& color)
{
    // The end left out of one segment is the start of the next, so joints are not skipped. Fewer
    // than two points draw nothing.
    for (qsizetype i = 1; i < points.size(); ++i)
        DrawLineExclusive(image, points[i - 1], points[i], color);
}

} // namespace albumen
