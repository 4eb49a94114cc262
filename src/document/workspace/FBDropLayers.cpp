/*
 * Provides the mouse layers that lie over the pages: one looks for the image object a dragged
 * photo can be dropped on, the other ties the selection handles to the selected object. In a
 * handle drag the press sets dragState_ to 1, the first change of the band opens an undo step and
 * sets 2, each change writes new bounds to the object, and the release finishes the drag and
 * closes the step. While updating_ is set, the band's own geometry writes are not taken for a
 * drag. A left press with Ctrl hands the mouse to the drop layer instead.
 */
#include "document/workspace/FBDropLayers.h"

#include "document/PageUnits.h"
#include "document/objects/FBObjectIni.h"
#include "document/pages/FBDoublePage.h"
#include "document/workspace/FBEdit.h"
#include "foundation/startup/Debug.h"
#include "platform/imageview/ImageView.h"
#include "platform/imageview/LayerCollection.h"

#include <algorithm>

namespace albumen {

namespace {

TFBLayoutObject* pageObject(Layer* layer)
{
    return dynamic_cast<TFBLayoutObject*>(layer);
}

// Runs one step of a clean-up path: a failure of one step must not keep the later ones
// (closing the undo step, clearing the busy flag) from running.
template <typename Step>
void guarded(const char* what, Step&& step)
{
    try {
        step();
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("TFBTransformationLayer.MouseUp %1: %2")
                     .arg(QLatin1String(what), QString::fromLocal8Bit(e.what())));
    } catch (...) {
        DebugLog(QStringLiteral("TFBTransformationLayer.MouseUp %1").arg(QLatin1String(what)));
    }
}

} // namespace

// -- TFBDummyLayer --------------------------------------------------------------------------

TFBDummyLayer::TFBDummyLayer(LayerCollection* collection) : Layer(collection)
{
    SetLayerOptions(0);
}

// -- TFBDragDropLayer -----------------------------------------------------------------------

TFBDragDropLayer::TFBDragDropLayer(TFBEdit* edit, LayerCollection* collection)
    : Layer(collection),
      edit_(edit)
{
    // invisible and deaf until a photo drag starts; always the topmost layer
    SetLayerOptions(0);
    BringToFront();
}

// Switches on only while the selected object is a filled image object; otherwise a call with true
// ends up switching off. DropObject is cleared on start but kept on stop, so its last value stays
// readable after the drop.
void TFBDragDropLayer::SetActive(bool flag)
{
    const TFBLayoutObject* selected = edit_ ? edit_->Selected : nullptr;
    const bool active = flag && selected && selected->Kind() == otImage && !selected->IsEmpty();
    if (active == active_)
        return;
    active_ = active;
    if (active)
        DropObject = nullptr;
    SetMouseEvents(active);
    if (Collection())
        Collection()->ReleaseCapture();
}

// Searches from the last layer, the topmost, down. An object of another kind does not block the
// search, so an image object under a text object can still be found. The result may be the
// selected object itself, which MouseMove sorts out.
TFBLayoutObject* TFBDragDropLayer::targetAt(int x, int y) const
{
    const TFBLayoutObject* selected = edit_ ? edit_->Selected : nullptr;
    if (!selected || !Collection())
        return nullptr;
    const LayerCollection& layers = *Collection();
    for (int i = layers.Count() - 1; i >= 0; --i) {
        TFBLayoutObject* object = pageObject(layers.Items(i));
        if (object && object->Kind() == selected->Kind() && object->HitTest(x, y))
            return object;
    }
    return nullptr;
}

void TFBDragDropLayer::MouseMove(ShiftState, int x, int y)
{
    TFBLayoutObject* target = nullptr;
    try {
        target = targetAt(x, y);
    } catch (...) {
        target = nullptr;
    }
    const TFBLayoutObject* selected = edit_ ? edit_->Selected : nullptr;
    if (target != DropObject && target != selected) {
        DropObject = target;
        if (View())
            View()->Invalidate();
    }
    SetCursor(target && target != selected ? DropCursor::Drag : CursorId::NoDrop);
}

void TFBDragDropLayer::MouseUp(MouseButton, ShiftState, int, int)
{
    if (OnDrop && active_) {
        OnDrop(*this);
        SetActive(false);
    }
}

// -- TFBTransformationLayer -------------------------------------------------------------

TFBTransformationLayer::TFBTransformationLayer(TFBEdit* edit, LayerCollection* collection)
    : TransformationLayer(collection),
      edit_(edit)
{
    SetLayerOptions(0);
    BringToFront();
    HandleSize = 4;
    HandleFill = Color32White;
    HandleOutline = Color32Black;
    HandleHitDistance = 5;
    RotationZone = 14;
    SetScaled(true);
    OnChange = [this](TransformationLayer&) { BandChanged(); };
    if (edit_ && edit_->Grid)
        edit_->Grid->SetRubberBand(this);
}

TFBTransformationLayer::~TFBTransformationLayer()
{
    OnChange = nullptr;
    if (object_)
        object_->DetachHandles();
    // Another band may have been registered with the grid since; that one must stay.
    if (edit_ && edit_->Grid && edit_->Grid->RubberBand == this)
        edit_->Grid->SetRubberBand(nullptr);
}

// Null, a background and the object already held all take the second branch, which lets go of the
// object and hides the band. To refresh the band for the same object, call SyncToObject instead.
void TFBTransformationLayer::SetObject(TFBLayoutObject* object)
{
    if (object && object->Kind() == otBackground)
        object = nullptr;
    updating_ = true;
    try {
        if (object && object != object_) {
            if (object_)
                object_->DetachHandles();
            // Must be set before the two calls below, which read the object from this field and
            // return at once when it is null.
            object_ = object;
            SyncToObject();
            UpdateOptions();
            object_->AttachHandles(this);
            SetVisible(true);
            SetMouseEvents(true);
        } else {
            if (object_)
                object_->DetachHandles();
            object_ = nullptr;
            SetGeometry({}, {0, 0}, 0, {1, 1});
            SetVisible(false);
            SetMouseEvents(false);
        }
    } catch (...) {
        updating_ = false;
        throw;
    }
    updating_ = false;
}

void TFBTransformationLayer::ObjectGone(TFBLayoutObject* object)
{
    if (object != object_)
        return;
    // the object is half destroyed: no calls into it any more
    object_ = nullptr;
    updating_ = true;
    SetGeometry({}, {0, 0}, 0, {1, 1});
    updating_ = false;
    SetVisible(false);
    SetMouseEvents(false);
    dragState_ = 0;
    sizeChanged_ = false;
}

// Takes over the object's present bounds as the base for the next drag: the scale goes back to 1
// and BandChanged multiplies these initial sizes. The earlier value of updating_ is put back
// rather than false, since SetObject calls this inside its own lock.
void TFBTransformationLayer::SyncToObject()
{
    if (!object_)
        return;
    const bool wasUpdating = updating_;
    updating_ = true;
    const double x = object_->X(), y = object_->Y();
    const double w = object_->WidthMM(), h = object_->HeightMM();
    initialX_ = x;
    initialY_ = y;
    initialWidth_ = w;
    initialHeight_ = h;
    const QPointF centre = object_->GetAbsoluteCentre();
    centreX_ = centre.x();
    centreY_ = centre.y();
    width_ = w;
    height_ = h;
    // The limits are factors of the present size: with 100 mm width, a minimum of 20 and a maximum
    // of 250 give 0.2 and 2.5. With a zero size the division is skipped and the earlier limits
    // stay.
    if (w > 0 && h > 0) {
        const QSizeF minimum = object_->GetMinSize(), maximum = object_->GetMaxSize();
        ScaleMin = {minimum.width() / w, minimum.height() / h};
        ScaleMax = {maximum.width() / w, maximum.height() / h};
    }
    // The band keeps fractional layout pixels: a band rounded to whole pixels would hand
    // the rounding back to the object on the first drag step.
    SetPivotFraction({0.5, 0.5});
    SetGeometry({(centre.x() - w / 2) * PixelsPerMM, (centre.y() - h / 2) * PixelsPerMM},
        {w * PixelsPerMM, h * PixelsPerMM}, object_->Rotation(), {1, 1});
    updating_ = wasUpdating;
}

void TFBTransformationLayer::Resync()
{
    SyncToObject();
    if (edit_)
        edit_->NotifyChange(2, 1);
}

void TFBTransformationLayer::UpdateOptions()
{
    if (!object_)
        return;
    using namespace LayoutObjectState;
    const TFBLayoutObjectStates s = object_->State();
    // Each state below adds or clears bits of this start value. Taken alone, losFixedSize turns
    // 0x213F3E into 0x213130; losKeepAspectRatio clears a part of the same bits, so the two
    // together give 0x633130.
    std::uint32_t options = 0x213F3E;
    if (edit_ && edit_->Grid && edit_->Grid->Snap && (s & losSnapToGrid))
        options |= 0xC000;
    if (edit_ && !(edit_->ViewExtras & ViewExtra::Selection))
        options |= BandOption::Hidden;
    if (s & (losFixedPosition | losSuperFixedPosition)) {
        options &= ~0x10031u;
        options |= BandOption::LockImage;
    }
    if (s & losFixedSize)
        options &= ~0xE0Eu;
    if (s & losKeepAspectRatio) {
        options &= ~0xC0Cu;
        options |= 0x420000;
    }
    if (s & losSizeResizeH) {
        options &= ~0x110A0Au;
        options |= BandOption::ResizeFromCentre;
    }
    const bool wasUpdating = updating_;
    updating_ = true;
    SetOptions(options);
    updating_ = wasUpdating;
}

void TFBTransformationLayer::BandChanged()
{
    if (updating_ || !object_)
        return;
    // The undo step opens on the first real change, not on the press, so a plain click leaves
    // none. It has to come before SetBoundsFromHandles, so that the object's state is saved as it
    // was before the drag.
    if (dragState_ == 1) {
        const int undoType = object_->GetTransformUndoType(DragHandle());
        if (edit_ && edit_->BeginUndo(undoType) && object_->KeyStore())
            edit_->UndoRedoSave(1, 2, object_->KeyStore()->Id);
        // the mouse-up closes the step whether it began or not (the nesting counts both)
        dragState_ = 2;
    }
    const QPointF centre = LayoutCentre() / PixelsPerMM;
    // Sizes come from the values at the last sync, not from the previous step, so rounding does
    // not add up: 100 mm at scale 1.5 give 150 mm however many steps led there.
    const double width = initialWidth_ * Scale().x();
    const double height = initialHeight_ * Scale().y();
    // A move or turn leaves both sizes equal, so the picture stays valid and the mouse-up rebuilds
    // nothing.
    if (width != width_ || height != height_) {
        // stays set until the mouse-up, which rebuilds the picture once
        sizeChanged_ = true;
        object_->PictureValid = false;
    }
    // The arguments run height before width and centre y before x.
    object_->SetBoundsFromHandles(Rotation(), height, width, centre.y(), centre.x());
    centreX_ = centre.x();
    centreY_ = centre.y();
    width_ = width;
    height_ = height;
    if (edit_)
        edit_->NotifyChange(2, 1);
}

QRectF TFBTransformationLayer::BandScreenRect() const
{
    const std::vector<QPointF> corners = ViewCorners();
    double l = corners[0].x(), r = l, t = corners[0].y(), b = t;
    for (const QPointF& p : corners) {
        l = std::min(l, p.x());
        r = std::max(r, p.x());
        t = std::min(t, p.y());
        b = std::max(b, p.y());
    }
    return QRectF(QPointF(l, t), QPointF(r, b));
}

bool TFBTransformationLayer::objectInCollection() const
{
    return object_ && Collection() && Collection()->Contains(object_);
}

bool TFBTransformationLayer::objectAboveHit(int x, int y) const
{
    if (!Collection())
        return false;
    const LayerCollection& layers = *Collection();
    for (int i = layers.IndexOf(object_) + 1; i < layers.Count(); ++i) {
        TFBLayoutObject* above = pageObject(layers.Items(i));
        if (above && above->HitTest(x, y))
            return true;
    }
    return false;
}

bool TFBTransformationLayer::HitTest(int x, int y)
{
    const int handle = HandleAt(x, y);
    // The lock case is included because a band with a fixed position may report no handle inside
    // itself. A press on a real handle skips this test and wins over objects above.
    if (object_
        && (handle == HandleInside || (handle == HandleNone && (Options() & BandOption::LockImage)))
        && objectAboveHit(x, y)) {
        // a click inside the band on an object drawn above the selection selects that one
        SetCursor(CursorId::Default);
        return false;
    }
    if (handle != HandleNone)
        return true;
    return TransformationLayer::HitTest(x, y);
}

void TFBTransformationLayer::MouseDown(MouseButton button, ShiftState shift, int x, int y)
{
    if (busy_)
        return;
    // Stays set from here to the mouse-up, so a second button pressed during a drag is ignored.
    busy_ = true;
    if (button == MouseButton::Left && (shift & Shift::Ctrl)) {
        // the photo of the selected object is dragged onto another image object: the drop
        // layer takes the press over, so the band is no longer busy with it
        if (auto* drop = edit_ ? dynamic_cast<TFBDragDropLayer*>(edit_->DragDropLayer) : nullptr)
            drop->SetActive(true);
        if (Collection())
            Collection()->ReleaseCapture();
        busy_ = false;
        return;
    }
    if (shift & Shift::Double) {
        // With the capture released, the mouse-up may not reach this layer, so the flag is cleared
        // here.
        busy_ = false;
        if (Collection())
            Collection()->ReleaseCapture();
        if (edit_)
            edit_->FireObjectDblClick(object_);
        return;
    }
    if (button == MouseButton::Left)
        dragState_ = 1;
    TransformationLayer::MouseDown(button, shift, x, y);
}

void TFBTransformationLayer::MouseUp(MouseButton button, ShiftState shift, int x, int y)
{
    // Clears the flag also when a call below throws; otherwise MouseDown would refuse all later
    // presses.
    struct ClearBusy {
        bool& busy;
        ~ClearBusy() { busy = false; }
    } clearBusy{busy_};
    TransformationLayer::MouseUp(button, shift, x, y);
    if (button == MouseButton::Right) {
        if (edit_)
            edit_->ShowPopupMenu(x, y);
    } else if (button == MouseButton::Left)
        finishDrag();
}

// The order matters: final bounds first, then the picture built for them, the object's notice, the
// redistribution of the page, and after these the end of the undo step, so that it covers them
// all.
void TFBTransformationLayer::finishDrag()
{
    guarded("bounds", [&] {
        if (objectInCollection()) {
            const QPointF c = object_->GetAbsoluteCentre();
            if (c.x() != centreX_ || c.y() != centreY_ || object_->WidthMM() != width_
                || object_->HeightMM() != height_)
                object_->SetBoundsFromHandles(Rotation(), height_, width_, centreY_, centreX_);
        }
    });
    if (sizeChanged_) {
        guarded("cache", [&] {
            // the document layer hears no mouse while the picture is rebuilt
            const bool mouse = edit_ && edit_->MouseEvents();
            if (mouse)
                edit_->SetMouseEvents(false);
            struct Restore {
                TFBEdit* edit;
                bool mouse;
                ~Restore()
                {
                    if (mouse)
                        edit->SetMouseEvents(true);
                }
            } restore{edit_, mouse};
            if (objectInCollection())
                object_->RefreshCache();
        });
        sizeChanged_ = false;
    }
    guarded("changed", [&] {
        if (objectInCollection())
            object_->Changed();
    });
    // State 2 means BandChanged has tried to begin an undo step, so EndUndo must follow here even
    // if the object has left the collection. A click without a change is still in state 1 and
    // skips this.
    if (dragState_ == 2) {
        dragState_ = 0;
        guarded("redistribute", [&] {
            if (TFBDoublePage* d = edit_ ? edit_->GetCurrentDoublePage() : nullptr) {
                d->RedistributeObjects();
                edit_->UpdateThumbnail();
            }
        });
        // the object may go with the step's end (the double page is shown again)
        TFBLayoutObject* object = object_;
        if (edit_)
            edit_->EndUndo(3);
        guarded("tip", [&] {
            // The saved pointer is only compared, never followed, so an object that was deleted or
            // replaced gets no tip.
            if (object && object == object_ && objectInCollection())
                object_->ShowWarningTip();
        });
    }
    dragState_ = 0;
}

void TFBTransformationLayer::Paint(Bitmap32& buffer)
{
    if (!Visible() || (LayerOptions() & LayerOption::Offscreen))
        return;
    TransformationLayer::Paint(buffer);
    if (object_)
        object_->PaintWarningBadge(buffer);
}

} // namespace albumen
