/*
 * Gives layers their common behaviour: joining a collection on construction, leaving it on
 * destruction, and asking for repaints. Order changes go to the collection and repaint requests to
 * the view found through it; with no collection they do nothing. The default mouse and paint
 * methods are empty, and the default hit test accepts every point.
 */
#include "platform/imageview/Layer.h"

#include "platform/imageview/ImageView.h"
#include "platform/imageview/LayerCollection.h"

namespace albumen {

Layer::Layer(LayerCollection* collection)
{
    if (collection)
        collection->Attach(this);
}

Layer::~Layer()
{
    if (collection_) {
        // Must precede Detach, which clears the collection_ that View() goes through. In a
        // destructor the calls resolve to Layer's own versions, whose empty bounds repaint the
        // whole view unless NoUpdate is set.
        Changed();
        collection_->Detach(this);
    }
}

ImageView* Layer::View() const
{
    return collection_ ? collection_->View() : nullptr;
}

int Layer::Index() const
{
    return collection_ ? collection_->IndexOf(this) : -1;
}

void Layer::SetIndex(int index)
{
    if (collection_)
        collection_->Move(this, index);
}

void Layer::BringToFront()
{
    if (collection_)
        collection_->Move(this, collection_->Count() - 1);
}

void Layer::SendToBack()
{
    SetIndex(0);
}

void Layer::SetLayerOptions(std::uint32_t options)
{
    if (options == options_)
        return;
    // The XOR keeps only the bits that differ, so switching MouseEvents alone repaints nothing,
    // while hiding or showing does.
    const bool repaint = (options ^ options_) & LayerOption::Visible;
    options_ = options;
    if (repaint)
        Changed();
}

void Layer::SetVisible(bool visible)
{
    SetLayerOptions(visible ? options_ | LayerOption::Visible : options_ & ~LayerOption::Visible);
}

void Layer::SetMouseEvents(bool enabled)
{
    SetLayerOptions(
        enabled ? options_ | LayerOption::MouseEvents : options_ & ~LayerOption::MouseEvents);
}

void Layer::SetCursor(int cursor)
{
    if (cursor == cursor_)
        return;
    cursor_ = cursor;
    if (ImageView* view = View(); view && view->CursorLayer() == this)
        view->SetCursor(cursor);
}

bool Layer::HitTest(int, int)
{
    return true;
}

void Layer::MouseDown(MouseButton, ShiftState, int, int)
{
}

void Layer::MouseMove(ShiftState, int, int)
{
}

void Layer::MouseUp(MouseButton, ShiftState, int, int)
{
}

void Layer::Paint(Bitmap32&)
{
}

void Layer::Changed()
{
    if (options_ & LayerOption::NoUpdate)
        return;
    ImageView* view = View();
    if (!view)
        return;
    const QRect bounds = ViewBounds();
    if (bounds.isEmpty())
        view->Invalidate();
    else
        view->Invalidate(bounds);
}

void Layer::Update(const QRect& viewRect)
{
    if (options_ & LayerOption::NoUpdate)
        return;
    if (ImageView* view = View())
        view->Invalidate(viewRect);
}

} // namespace albumen
