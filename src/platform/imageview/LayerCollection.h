#pragma once

#include "platform/imageview/ViewTypes.h"

#include <QPointF>
#include <unordered_map>
#include <vector>

namespace albumen {

class ImageView;
class Layer;

// The ordered layers of one image view, bottom (index 0) to top, with the mouse
// routing: a press goes to the topmost layer that takes mouse events and accepts
// the point; that layer captures the mouse until the release, so moves and the
// release reach it wherever the pointer is.
class LayerCollection {
public:
    explicit LayerCollection(ImageView* view = nullptr);
    ~LayerCollection();
    LayerCollection(const LayerCollection&) = delete;
    LayerCollection& operator=(const LayerCollection&) = delete;

    ImageView* View() const { return view_; }

    int Count() const { return int(layers_.size()); }
    Layer* Items(int index) const { return layers_.at(std::size_t(index)); }
    // Constant time while the order stands (a page of many objects asks it for each).
    int IndexOf(const Layer* layer) const;
    bool Contains(const Layer* layer) const { return IndexOf(layer) >= 0; }

    // While one of these lives, layers added to the collection are not to place themselves
    // one by one: the caller that adds them (a page of many objects) puts them all in order
    // once when it is done, which placing each in turn among all the others cannot match.
    class DeferredOrder {
    public:
        explicit DeferredOrder(LayerCollection& layers) : layers_(layers) { ++layers_.deferred_; }
        ~DeferredOrder() { --layers_.deferred_; }
        DeferredOrder(const DeferredOrder&) = delete;
        DeferredOrder& operator=(const DeferredOrder&) = delete;

    private:
        LayerCollection& layers_;
    };
    bool OrderDeferred() const { return deferred_ > 0; }

    // Moves a layer of this collection to index (clamped to the valid range).
    void Move(Layer* layer, int index);
    // Puts the collection in the given order: every layer of the list, bottom first.
    // Layers the list leaves out keep their relative order below the listed ones.
    void Reorder(const std::vector<Layer*>& bottomToTop);
    // Deletes one layer, or all of them.
    void Remove(Layer* layer);
    void Clear();

    // Offset added to the location of every positioned layer, in bitmap units.
    QPointF Origin() const { return origin_; }
    void SetOrigin(QPointF origin);

    // Topmost layer whose options share a bit with mask and whose hit test accepts the point.
    Layer* FindLayerAtPos(int x, int y, std::uint32_t mask = LayerOption::MouseEvents) const;

    // The layer that holds the mouse during a drag, or none.
    Layer* MouseListener() const { return mouseListener_; }
    void SetMouseListener(Layer* layer) { mouseListener_ = layer; }
    void ReleaseCapture() { mouseListener_ = nullptr; }

    // Mouse routing; each answers the layer that got the event (none when no
    // layer took it or the layer went away while handling it).
    Layer* MouseDown(MouseButton button, ShiftState shift, int x, int y);
    Layer* MouseMove(ShiftState shift, int x, int y);
    Layer* MouseUp(MouseButton button, ShiftState shift, int x, int y);
    // Hands a press on again: the capture is released and the press goes to the
    // topmost accepting layer other than `except` (normally the caller, which
    // changed the layers and wants the layer now under the point to take the press).
    Layer* RedispatchMouseDown(
        MouseButton button, ShiftState shift, int x, int y, const Layer* except);

private:
    friend class Layer;
    void Attach(Layer* layer);
    void Detach(Layer* layer);
    void LayerChanged();

    ImageView* view_ = nullptr;
    std::vector<Layer*> layers_;
    Layer* mouseListener_ = nullptr;
    QPointF origin_;
    bool clearing_ = false;
    int deferred_ = 0;
    // Where each layer was last seen. A place is checked before it is trusted, so a stale
    // one costs only a search; a pointer to a layer gone is looked up, never followed.
    mutable std::unordered_map<const Layer*, int> places_;
};

} // namespace albumen
