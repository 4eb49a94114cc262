/*
 * Paints a grid of lines or dots over a page and moves points onto that grid. The setters call
 * Changed only when a value differs. Paint passes the view's current paint rectangle to PaintInto,
 * which turns spacing and origin into view pixels and draws the lines and dots that fall in the
 * clipped area. SnapPoint uses the same origin and spacing but stays in layout units, so its
 * result does not depend on the zoom.
 */
#include "platform/imageview/GridLayer.h"

#include "platform/imageview/ImageView.h"
#include "platform/imageview/ViewDrawing.h"

#include <cmath>

namespace albumen {

GridLayer::GridLayer(LayerCollection* collection) : PositionedLayer(collection)
{
    SetScaled(true);
}

GridLayer::~GridLayer()
{
    // The base destructor no longer sees these bounds: without a location they are the whole page.
    Changed();
}

void GridLayer::SetStyle(int style)
{
    if (style != style_) {
        style_ = style;
        Changed();
    }
}

void GridLayer::SetSpacing(double spacing)
{
    // Below one layout pixel a grid is only noise (and a zero spacing would never end).
    spacing = std::max(spacing, 1.0);
    if (spacing != spacing_) {
        spacing_ = spacing;
        Changed();
    }
}

void GridLayer::SetOrigin(QPointF origin)
{
    if (origin != origin_) {
        origin_ = origin;
        Changed();
    }
}

void GridLayer::SetSubdivision(int subdivision)
{
    subdivision = std::max(subdivision, 1);
    if (subdivision != subdivision_) {
        subdivision_ = subdivision;
        Changed();
    }
}

void GridLayer::SetColor(int index, Color32 color)
{
    // Only the lowest bit of the index counts, so index 2 means the first colour again.
    if (colors_[index & 1] != color) {
        colors_[index & 1] = color;
        Changed();
    }
}

QPointF GridLayer::SnapPoint(QPointF p) const
{
    // SnapToSubdivisions alone, which is the default, moves nothing; it only chooses the step once
    // one of the other two bits is set.
    if (!(SnapOptions & (SnapPositions | SnapSizes)))
        return p;
    const double step = (SnapOptions & SnapToSubdivisions) ? spacing_ / subdivision_ : spacing_;
    const auto snap = [step](double v, double origin) {
        // With origin 2 and step 5, the value 11 is 1.8 steps away, rounds to 2 and becomes 12. In
        // the default rounding mode an exact half goes to the even step: 4.5 becomes 2, but 9.5
        // becomes 12.
        return origin + std::nearbyint((v - origin) / step) * step;
    };
    return {snap(p.x(), origin_.x()), snap(p.y(), origin_.y())};
}

QRect GridLayer::ViewBounds() const
{
    if (!Location().IsEmpty())
        return PositionedLayer::ViewBounds();
    const ImageView* view = View();
    return view ? OuterRect(view->BitmapRect()) : QRect();
}

void GridLayer::Paint(Bitmap32& buffer)
{
    const ImageView* view = View();
    PaintInto(
        buffer, view && !view->PaintRect().isEmpty() ? view->PaintRect() : buffer.boundsRect());
}

void GridLayer::PaintInto(Bitmap32& buffer, const QRect& clipRect) const
{
    const ImageView* view = View();
    if (!view || style_ == 0)
        return;
    const QRect area = ViewBounds() & clipRect & buffer.boundsRect();
    if (area.isEmpty())
        return;
    const ViewTransform t = LayerTransform();
    const double stepX = spacing_ * t.ScaleX, stepY = spacing_ * t.ScaleY;
    // firstLine divides by these steps and the loops advance by them; with a step of zero,
    // column() and row() would never leave the area.
    if (stepX <= 0 || stepY <= 0)
        return;
    const double originX = origin_.x() * t.ScaleX + t.ShiftX,
                 originY = origin_.y() * t.ScaleY + t.ShiftY;
    // Every line is placed from its own number, never by adding steps up, and lands on
    // the row or column its position rounds down to; the loops run while that row or
    // column is inside the area. So a repaint of any part draws exactly the lines that a
    // repaint of the whole view draws there.
    const auto firstLine = [](double edge, double origin, double step) {
        return std::floor((edge - origin) / step);
    };
    const double firstColumn = firstLine(area.left(), originX, stepX);
    const double firstRow = firstLine(area.top(), originY, stepY);
    const auto column = [&](double n, double step) { return int(std::floor(originX + n * step)); };
    const auto row = [&](double n, double step) { return int(std::floor(originY + n * step)); };
    const Color32 main = colors_[0], fine = colors_[1];

    if (style_ & (StyleLines | StyleSubdivisions)) {
        for (double n = firstColumn; column(n, stepX) <= area.right(); ++n)
            ViewDrawing::FillRect(
                buffer, QRect(column(n, stepX), area.top(), 1, area.height()), main, area);
        for (double n = firstRow; row(n, stepY) <= area.bottom(); ++n)
            ViewDrawing::FillRect(
                buffer, QRect(area.left(), row(n, stepY), area.width(), 1), main, area);
    }
    if (style_ & StyleSubdivisions && subdivision_ > 1) {
        const double subX = stepX / subdivision_, subY = stepY / subdivision_;
        // Fine dots less than two view pixels apart on either axis are left out. Spacing 5 in 5
        // parts has a fine step of 1 pixel at 100 %, which draws none, and of 2 pixels at 200 %,
        // which draws them.
        if (subX >= 2 && subY >= 2) {
            const double firstSubColumn = firstColumn * subdivision_;
            const double firstSubRow = firstRow * subdivision_;
            // These dots sit one pixel below the horizontal lines, and those of the next loop one
            // pixel right of the vertical lines, so they do not land on the line they belong to.
            for (double n = firstRow; row(n, stepY) <= area.bottom(); ++n)
                for (double m = firstSubColumn; column(m, subX) <= area.right(); ++m)
                    ViewDrawing::FillRect(
                        buffer, QRect(column(m, subX), row(n, stepY) + 1, 1, 1), fine, area);
            for (double n = firstColumn; column(n, stepX) <= area.right(); ++n)
                for (double m = firstSubRow; row(m, subY) <= area.bottom(); ++m)
                    ViewDrawing::FillRect(
                        buffer, QRect(column(n, stepX) + 1, row(m, subY), 1, 1), fine, area);
        }
    }
    // The dots mark the crossings of the main lines, so a style that draws those lines takes their
    // place.
    if ((style_ & StyleDots) && !(style_ & (StyleLines | StyleSubdivisions)))
        for (double n = firstRow; row(n, stepY) <= area.bottom(); ++n)
            for (double m = firstColumn; column(m, stepX) <= area.right(); ++m)
                ViewDrawing::FillRect(
                    buffer, QRect(column(m, stepX), row(n, stepY), 1, 1), main, area);
}

} // namespace albumen
