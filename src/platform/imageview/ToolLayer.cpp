/*
 * Holds a tool's position rectangle and cursor state and passes position and zoom events to
 * optional callbacks. HitTest accepts every point, whether or not the layer is active.
 */
#include "platform/imageview/ToolLayer.h"

#include "platform/imageview/ImageView.h"

namespace albumen {

TToolLayer::TToolLayer(LayerCollection* collection) : PositionedLayer(collection)
{
}

void TToolLayer::SetPositionRect(const QRect& rect)
{
    positionRect_ = rect;
    // The callback runs even when the rectangle is unchanged, and after it is stored, so the
    // handler can read it back.
    if (OnPosition)
        OnPosition(*this);
}

void TToolLayer::SetPositionPoint(QPoint point)
{
    // QRect keeps right = left + width - 1; set the edges through the raw setters.
    QRect r;
    r.setLeft(point.x());
    r.setTop(point.y());
    r.setRight(NoEdge);
    r.setBottom(NoEdge);
    SetPositionRect(r);
}

void TToolLayer::DoZoom()
{
    if (OnZoom)
        OnZoom(*this);
}

void TToolLayer::SetActive(bool active)
{
    if (active == active_)
        return;
    active_ = active;
    if (active) {
        SetCursor(savedCursor_);
    } else {
        // The cursor has to be saved before the arrow replaces it, or reactivating would bring
        // back the arrow.
        savedCursor_ = Cursor();
        SetCursor(CursorId::Default);
    }
}

void TToolLayer::UpdateCursor(ShiftState)
{
    if (ImageView* view = View()) {
        view->SetCursor(Cursor());
        view->RefreshCursor();
    }
}

bool TToolLayer::HitTest(int, int)
{
    return true;
}

QPoint TToolLayer::BitmapPoint(int x, int y) const
{
    const ImageView* view = View();
    return view ? view->ControlToBitmapFixed(QPoint(x, y)) : QPoint(x, y);
}

} // namespace albumen
