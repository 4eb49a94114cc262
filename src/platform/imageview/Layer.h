#pragma once

#include "platform/imageview/ViewTypes.h"

#include <QRect>
#include <cstdint>

namespace albumen {

class Bitmap32;
class ImageView;
class LayerCollection;

// One layer of an image view. The collection owns its layers like a Qt parent:
// deleting a layer takes it out of its collection; the collection deletes the
// layers it still holds when it goes. Coordinates given to the mouse
// operations and to Paint are view (control) pixels.
class Layer {
public:
    explicit Layer(LayerCollection* collection);
    virtual ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    LayerCollection* Collection() const { return collection_; }
    ImageView* View() const;

    // Position in the collection: 0 is the bottom.
    int Index() const;
    void SetIndex(int index);
    void BringToFront();
    void SendToBack();

    std::uint32_t LayerOptions() const { return options_; }
    void SetLayerOptions(std::uint32_t options);
    bool Visible() const { return (options_ & LayerOption::Visible) != 0; }
    void SetVisible(bool visible);
    bool MouseEvents() const { return (options_ & LayerOption::MouseEvents) != 0; }
    void SetMouseEvents(bool enabled);

    // Cursor number shown while this layer handles the mouse (see CursorTable).
    int Cursor() const { return cursor_; }
    void SetCursor(int cursor);

    std::intptr_t Tag = 0;

    // Whether the point (view pixels) belongs to the layer; the collection asks the
    // layers from the top down and gives the mouse to the first that accepts.
    virtual bool HitTest(int x, int y);
    virtual void MouseDown(MouseButton button, ShiftState shift, int x, int y);
    virtual void MouseMove(ShiftState shift, int x, int y);
    virtual void MouseUp(MouseButton button, ShiftState shift, int x, int y);
    // Draws into the view buffer, touching only the view's current paint rectangle
    // (ImageView::PaintRect): the buffer has no clip of its own, and pixels outside
    // that rectangle may already hold the finished picture of another one.
    virtual void Paint(Bitmap32& buffer);

    // The part of the view the layer paints on (empty: the layer says nothing,
    // so it is treated as covering the whole view). A class that widens it repaints
    // it from its own destructor (or is removed through LayerCollection::Remove):
    // base destructors only see their own bounds.
    virtual QRect ViewBounds() const { return {}; }
    // A part of the view that this layer's paint covers completely with opaque
    // pixels; the view skips painting what lies beneath it.
    virtual QRect OpaqueViewRect() const { return {}; }

    // Asks the view to repaint the layer's area (whole view when unknown).
    virtual void Changed();
    // Asks the view to repaint a part of the view.
    void Update(const QRect& viewRect);

protected:
    // Called when the view's mapping changes (zoom, scroll, resize).
    virtual void ViewChanged() {}

private:
    friend class LayerCollection;
    friend class ImageView;
    LayerCollection* collection_ = nullptr;
    std::uint32_t options_ = LayerOption::Visible;
    int cursor_ = CursorId::Default;
};

} // namespace albumen
