#include "platform/imageview/PositionedLayer.h"

#include "platform/imageview/ImageView.h"

namespace albumen {

PositionedLayer::PositionedLayer(LayerCollection* collection) : Layer(collection)
{
}

PositionedLayer::~PositionedLayer()
{
    // Repaint only where this layer was, not the whole view.
    Changed();
    SetLayerOptions(LayerOptions() | LayerOption::NoUpdate);
}

void PositionedLayer::SetLocation(const FloatRect& location)
{
    if (location == location_)
        return;
    Changed();
    location_ = location;
    Changed();
}

void PositionedLayer::SetScaled(bool scaled)
{
    if (scaled == scaled_)
        return;
    Changed();
    scaled_ = scaled;
    Changed();
}

ViewTransform PositionedLayer::LayerTransform() const
{
    ViewTransform t;
    if (!scaled_)
        return t;
    if (const ImageView* view = View())
        t = view->Transform();
    if (const LayerCollection* c = Collection()) {
        // The collection's origin moves every scaled layer in bitmap units.
        t.ShiftX += c->Origin().x() * t.ScaleX;
        t.ShiftY += c->Origin().y() * t.ScaleY;
    }
    return t;
}

FloatRect PositionedLayer::GetAdjustedLocation() const
{
    return LayerTransform().ToView(location_);
}

bool PositionedLayer::HitTest(int x, int y)
{
    const FloatRect r = GetAdjustedLocation();
    return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
}

QRect PositionedLayer::ViewBounds() const
{
    const QRect r = OuterRect(GetAdjustedLocation());
    // An empty layer still needs a non-empty answer, or it would count as the whole view.
    return r.isEmpty() ? QRect(r.topLeft(), QSize(1, 1)) : r;
}

} // namespace albumen
