/*
 * Keeps the layers in a vector, bottom first, and routes the mouse to them. Layers enter through
 * Attach in their constructor and leave through Detach in their destructor, so a plain delete also
 * updates the vector, places_ and the capture. Mouse calls go to the capturing layer or else to
 * the topmost one hit. A handler may delete its own layer, so the result is checked against the
 * collection before it is returned.
 */
#include "platform/imageview/LayerCollection.h"

#include "platform/imageview/ImageView.h"
#include "platform/imageview/Layer.h"

#include <algorithm>
#include <unordered_set>

namespace albumen {

LayerCollection::LayerCollection(ImageView* view) : view_(view)
{
}

LayerCollection::~LayerCollection()
{
    Clear();
}

int LayerCollection::IndexOf(const Layer* layer) const
{
    const auto known = places_.find(layer);
    if (known == places_.end())
        return -1;
    const int hint = known->second;
    // A stored place can be stale: after C leaves [A, B, C, D], D still has place 3 with a count
    // of 3, so the search runs, finds 2 and stores it.
    if (hint >= 0 && hint < Count() && layers_[std::size_t(hint)] == layer)
        return hint;
    const auto it = std::find(layers_.begin(), layers_.end(), layer);
    if (it == layers_.end())
        return -1;
    known->second = int(it - layers_.begin());
    return known->second;
}

void LayerCollection::Attach(Layer* layer)
{
    layer->collection_ = this;
    layers_.push_back(layer);
    places_[layer] = Count() - 1;
}

void LayerCollection::Detach(Layer* layer)
{
    if (mouseListener_ == layer)
        mouseListener_ = nullptr;
    if (view_)
        view_->LayerRemoved(layer);
    if (!clearing_) {
        const int at = IndexOf(layer);
        if (at >= 0)
            layers_.erase(layers_.begin() + at);
    }
    // Goes last because IndexOf above needs the entry to find the layer.
    places_.erase(layer);
    layer->collection_ = nullptr;
}

void LayerCollection::Move(Layer* layer, int index)
{
    const int from = IndexOf(layer);
    if (from < 0)
        return;
    index = std::clamp(index, 0, Count() - 1);
    if (index == from)
        return;
    layers_.erase(layers_.begin() + from);
    layers_.insert(layers_.begin() + index, layer);
    // index is the final position: moving A to 2 in [A, B, C] gives [B, C, A]. The places of B and
    // C go stale and are corrected when IndexOf next meets them.
    places_[layer] = index;
    // Only the area of the moved layer can look different.
    layer->Changed();
}

void LayerCollection::Reorder(const std::vector<Layer*>& bottomToTop)
{
    // One pass over each list: a page of a hundred thousand objects is ordered with it.
    std::unordered_set<const Layer*> listed;
    listed.reserve(bottomToTop.size());
    // Null pointers and layers of other collections are dropped here.
    for (Layer* layer : bottomToTop)
        if (Contains(layer))
            listed.insert(layer);
    std::vector<Layer*> order;
    order.reserve(layers_.size());
    for (Layer* layer : layers_)
        if (!listed.contains(layer))
            order.push_back(layer);
    // Erasing on first use drops repeats: [A, B, C, D] with the list [C, A, C] becomes [B, D, C,
    // A].
    for (Layer* layer : bottomToTop)
        if (listed.erase(layer) > 0) // the first time it is listed
            order.push_back(layer);
    for (std::size_t i = 0; i < order.size(); ++i)
        places_[order[i]] = int(i);
    if (order != layers_) {
        layers_ = std::move(order);
        LayerChanged();
    }
}

void LayerCollection::Remove(Layer* layer)
{
    if (!Contains(layer))
        return;
    // While the layer is whole, its own bounds say where it painted; its base destructors
    // see only theirs.
    layer->Changed();
    delete layer;
}

void LayerCollection::Clear()
{
    if (layers_.empty())
        return;
    // Layers detach themselves when deleted; deleting from a copy keeps that cheap.
    clearing_ = true;
    std::vector<Layer*> doomed;
    // With layers_ empty from the start, code run by a dying layer finds no layers here instead of
    // pointers to deleted ones.
    doomed.swap(layers_);
    mouseListener_ = nullptr;
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it)
        delete *it;
    clearing_ = false;
    LayerChanged();
}

void LayerCollection::SetOrigin(QPointF origin)
{
    if (origin == origin_)
        return;
    origin_ = origin;
    if (view_)
        view_->LayersChanged();
}

void LayerCollection::LayerChanged()
{
    if (view_)
        view_->Invalidate();
}

Layer* LayerCollection::FindLayerAtPos(int x, int y, std::uint32_t mask) const
{
    for (auto it = layers_.rbegin(); it != layers_.rend(); ++it) {
        Layer* layer = *it;
        if ((layer->LayerOptions() & mask) && layer->HitTest(x, y))
            return layer;
    }
    return nullptr;
}

Layer* LayerCollection::MouseDown(MouseButton button, ShiftState shift, int x, int y)
{
    Layer* target = mouseListener_ ? mouseListener_ : FindLayerAtPos(x, y);
    if (!target)
        return nullptr;
    // Captured before the handler runs, so a handler that releases the capture or redispatches the
    // press has the last word.
    if (!(target->LayerOptions() & LayerOption::NoCapture))
        mouseListener_ = target;
    target->MouseDown(button, shift, x, y);
    // Compares the pointer without following it, so it works even if the handler deleted the
    // layer.
    return Contains(target) ? target : nullptr;
}

Layer* LayerCollection::MouseMove(ShiftState shift, int x, int y)
{
    Layer* target = mouseListener_ ? mouseListener_ : FindLayerAtPos(x, y);
    if (!target)
        return nullptr;
    target->MouseMove(shift, x, y);
    return Contains(target) ? target : nullptr;
}

Layer* LayerCollection::MouseUp(MouseButton button, ShiftState shift, int x, int y)
{
    Layer* target = mouseListener_ ? mouseListener_ : FindLayerAtPos(x, y);
    // The target is read first, so the release still reaches the dragging layer. Releasing any one
    // button ends the capture, even with another held.
    mouseListener_ = nullptr;
    if (!target)
        return nullptr;
    target->MouseUp(button, shift, x, y);
    return Contains(target) ? target : nullptr;
}

Layer* LayerCollection::RedispatchMouseDown(
    MouseButton button, ShiftState shift, int x, int y, const Layer* except)
{
    mouseListener_ = nullptr;
    Layer* target = nullptr;
    // Skipping except matters when the caller is still on top: it would otherwise receive its own
    // press again.
    for (auto it = layers_.rbegin(); it != layers_.rend(); ++it)
        if (*it != except && ((*it)->LayerOptions() & LayerOption::MouseEvents)
            && (*it)->HitTest(x, y)) {
            target = *it;
            break;
        }
    if (!target)
        return nullptr;
    if (!(target->LayerOptions() & LayerOption::NoCapture))
        mouseListener_ = target;
    target->MouseDown(button, shift, x, y);
    return Contains(target) ? target : nullptr;
}

} // namespace albumen
