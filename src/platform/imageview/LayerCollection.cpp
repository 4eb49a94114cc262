#include "platform/imageview/LayerCollection.h"

#include "platform/imageview/ImageView.h"
#include "platform/imageview/Layer.h"

#include <algorithm>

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
    const auto it = std::find(layers_.begin(), layers_.end(), layer);
    return it == layers_.end() ? -1 : int(it - layers_.begin());
}

void LayerCollection::Attach(Layer* layer)
{
    layer->collection_ = this;
    layers_.push_back(layer);
}

void LayerCollection::Detach(Layer* layer)
{
    if (mouseListener_ == layer)
        mouseListener_ = nullptr;
    if (view_)
        view_->LayerRemoved(layer);
    layer->collection_ = nullptr;
    if (!clearing_)
        std::erase(layers_, layer);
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
    // Only the area of the moved layer can look different.
    layer->Changed();
}

void LayerCollection::Reorder(const std::vector<Layer*>& bottomToTop)
{
    std::vector<Layer*> order;
    order.reserve(layers_.size());
    for (Layer* layer : layers_)
        if (std::find(bottomToTop.begin(), bottomToTop.end(), layer) == bottomToTop.end())
            order.push_back(layer);
    for (Layer* layer : bottomToTop)
        if (layer && Contains(layer) && std::find(order.begin(), order.end(), layer) == order.end())
            order.push_back(layer);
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
    if (!(target->LayerOptions() & LayerOption::NoCapture))
        mouseListener_ = target;
    target->MouseDown(button, shift, x, y);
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
