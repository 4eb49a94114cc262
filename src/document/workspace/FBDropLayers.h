#pragma once

#include "document/objects/FBLayoutObject.h"
#include "platform/imageview/Layer.h"
#include "platform/imageview/TransformationLayer.h"

#include <functional>

namespace albumen {

class LayerCollection;
class TFBEdit;
class TFBObjectIni;

// The cursors of a photo dragged from one image object onto another.
namespace DropCursor {
constexpr int Drag = 600; // CUR_DRAG
} // namespace DropCursor

// Takes the tool layer's place when no tool acts on the workspace: draws nothing and
// takes no mouse events.
class TFBDummyLayer : public Layer {
public:
    explicit TFBDummyLayer(LayerCollection* collection);
    bool HitTest(int x, int y) override { return false; }
    void Paint(Bitmap32&) override {}
};

// An invisible layer on top of the collection that, while active, takes every mouse event
// to follow a photo being dragged from the selected image object onto another one of the
// same kind, and reports the release.
class TFBDragDropLayer : public Layer {
public:
    TFBDragDropLayer(TFBEdit* edit, LayerCollection* collection);

    bool Active() const { return active_; }
    // Becomes active only for a selected image object that holds a photo.
    void SetActive(bool flag);

    // The object the photo would be dropped on (none while there is no target).
    TFBLayoutObject* DropObject = nullptr;
    std::function<void(TFBDragDropLayer&)> OnDrop;

    bool HitTest(int x, int y) override { return true; }
    void MouseMove(ShiftState shift, int x, int y) override;
    void MouseUp(MouseButton button, ShiftState shift, int x, int y) override;
    void Paint(Bitmap32&) override {}

private:
    TFBLayoutObject* targetAt(int x, int y) const;

    TFBEdit* edit_ = nullptr;
    bool active_ = false;
};

// The rubber band that moves, resizes and rotates the selected page object in the creative
// mode. It offers the handles the object's state bits allow, records one undo step per
// drag (opened on the first change, so a click records nothing) and writes the result
// back into the object in fractional millimetres.
class TFBTransformationLayer : public TransformationLayer, public TFBHandleBand {
public:
    TFBTransformationLayer(TFBEdit* edit, LayerCollection* collection);
    ~TFBTransformationLayer() override;

    TFBLayoutObject* Object() const { return object_; }
    // Attaches the band to an object; a background, none, or the object already attached
    // detach it and hide the band.
    void SetObject(TFBLayoutObject* object);
    void SyncToObject();
    // SyncToObject and a change notice (after a command moved the object).
    void Resync();
    // The handles and behaviours from the attached object's state bits.
    void UpdateOptions();
    // Writes the band's geometry into the object (after every change of the band).
    void BandChanged();

    // The drag in progress: 0 idle, 1 began, 2 its undo step is open.
    int DragState() const { return dragState_; }
    bool SizeChanged() const { return sizeChanged_; }

    // -- TFBHandleBand ----------------------------------------------------------------
    QPointF BandCentreMM() const override { return {centreX_, centreY_}; }
    QRectF BandScreenRect() const override;
    void SyncWithObject() override { Resync(); }
    void ObjectGone(TFBLayoutObject* object) override;

    bool HitTest(int x, int y) override;
    void MouseDown(MouseButton button, ShiftState shift, int x, int y) override;
    void MouseUp(MouseButton button, ShiftState shift, int x, int y) override;
    void Paint(Bitmap32& buffer) override;

private:
    bool objectInCollection() const;
    bool objectAboveHit(int x, int y) const;
    void finishDrag();

    TFBLayoutObject* object_ = nullptr;
    bool busy_ = false;
    bool updating_ = false;
    TFBEdit* edit_ = nullptr;
    bool sizeChanged_ = false;
    int dragState_ = 0;
    double initialX_ = 0, initialY_ = 0, initialWidth_ = 0, initialHeight_ = 0;
    double centreX_ = 0, centreY_ = 0, width_ = 0, height_ = 0;
};

} // namespace albumen
