// How the workspace reacts to the user: selecting the object under the mouse, handing moves
// and releases to the selected object, photo drags from one image object onto another, the
// drop targets of drags from the main window's lists, arrow-key moves, and the highlights
// drawn over the double page.

#include "document/PageUnits.h"
#include "document/objects/FBLayoutObject.h"
#include "document/objects/FBObjectIni.h"
#include "document/pages/FBDoublePage.h"
#include "document/pages/FBSinglePage.h"
#include "document/workspace/FBDropLayers.h"
#include "document/workspace/FBEdit.h"
#include "foundation/startup/Debug.h"
#include "platform/imageview/ImageView.h"
#include "platform/imageview/LayerCollection.h"
#include "platform/imageview/ViewDrawing.h"
#include "platform/imageview/ZoomLayer.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMimeData>

#include <cmath>
#include <cstdlib>

namespace albumen {

namespace {

// A press must move further than this (view pixels, in x or in y) before it drags a photo.
constexpr int DragThreshold = 4;

// A bit set in the page's own options or in its style's options is set in the result. A null page
// gives no bits, so callers can test the options of an object that has no page.
TFBPageOptions optionsOf(const TFBSinglePage* page)
{
    return page ? TFBPageOptions(page->Options | page->StyleOptions) : TFBPageOptions(0);
}

bool isArrowKey(int key)
{
    return key == Qt::Key_Left || key == Qt::Key_Up || key == Qt::Key_Right || key == Qt::Key_Down;
}

// nearbyint follows the current rounding mode, which by default takes halves to the even
// neighbour: 2.5 becomes 2 and 3.5 becomes 4.
int roundEven(double v)
{
    return int(std::nearbyint(v));
}

// The part of the double page the user sees: the page rectangle inside the control.
QRect visiblePage(const ImageView& view)
{
    // Empty when the page is scrolled wholly out of the control, so viewport.contains(x, y) in
    // DragOver then fails for every point.
    return view.BitmapRectRounded() & QRect(QPoint(0, 0), view.ClientSize());
}

// Two frames, the second one pixel inside the first with the colours exchanged, each in
// runs of two pixels.
void doubleFrame(
    Bitmap32& buffer, const QRect& rect, Color32 first, Color32 second, const QRect& clip)
{
    ViewDrawing::Stipple outer{{first, first, second, second}, 1.0, 0.0};
    ViewDrawing::StippleRect(buffer, rect, outer, clip);
    ViewDrawing::Stipple inner{{second, second, first, first}, 1.0, 0.0};
    ViewDrawing::StippleRect(buffer, rect.adjusted(1, 1, -1, -1), inner, clip);
}

std::vector<QPointF> outline(const TFBLayoutObject& object)
{
    const TFBCorners& c = object.Corners();
    return {c[0], c[1], c[2], c[3]};
}

} // namespace

// The hooks are handed the edit as an argument, but the callbacks set on the view capture this and
// must not run once the edit is gone. If there is no view at the time of the call, the key, press,
// leave and focus handlers stay unconnected, while the hooks and mouse events are still set.
void TFBEdit::InstallWorkspaceInput()
{
    TFBLayerHooks hooks;
    hooks.CreateDummyLayer
        = [](TFBEdit&, LayerCollection& layers) -> Layer* { return new TFBDummyLayer(&layers); };
    hooks.CreateTransformationLayer
        = [](TFBEdit& edit, LayerCollection& layers, GridLayer*) -> TransformationLayer* {
        return new TFBTransformationLayer(&edit, &layers);
    };
    // The band arrives as its base type; one that is not a TFBTransformationLayer is left as it
    // is.
    hooks.AttachObject = [](TransformationLayer& band, TFBLayoutObject* object) {
        if (auto* own = dynamic_cast<TFBTransformationLayer*>(&band))
            own->SetObject(object);
    };
    hooks.CreateDragDropLayer = [](TFBEdit& edit, LayerCollection& layers) -> Layer* {
        auto* drop = new TFBDragDropLayer(&edit, &layers);
        drop->OnDrop = [&edit](TFBDragDropLayer&) { edit.OnDragDropEvent(); };
        return drop;
    };
    hooks.ZoomChanged = [](TFBEdit& edit, TZoomLayer& zoom) { edit.ZoomChanged(zoom); };
    SetLayerHooks(std::move(hooks));
    SetMouseEvents(true);
    // A ClipboardContent supplied earlier is kept. This default reads the clipboard anew at each
    // call, and without a QGuiApplication it returns the offer as constructed.
    if (!ClipboardContent)
        ClipboardContent = [] {
            ClipboardOffer offer;
            const QClipboard* clipboard = qGuiApp ? QGuiApplication::clipboard() : nullptr;
            if (const QMimeData* mime = clipboard ? clipboard->mimeData() : nullptr) {
                offer.Text = mime->hasText();
                offer.RichText = mime->hasFormat(QStringLiteral("text/rtf"))
                    || mime->hasFormat(QStringLiteral("text/richtext"))
                    || mime->hasFormat(QStringLiteral("application/rtf"));
                offer.Bitmap = mime->hasImage();
            }
            return offer;
        };
    if (ImageView* view = View()) {
        // The key travels by reference, so a handler that sets it to 0 tells the caller the key
        // has been used.
        view->OnKeyDown = [this](int& key, ShiftState shift) { ImageKeyDown(key, shift); };
        view->OnKeyUp = [this](int& key, ShiftState shift) { ImageKeyUp(key, shift); };
        view->OnMouseDown = [this](MouseButton button, ShiftState shift, int x, int y,
                                Layer* layer) { ImageMouseDown(button, shift, x, y, layer); };
        view->OnMouseLeave = [this] { ImageMouseLeave(); };
        // After the focus is lost the key release goes elsewhere, and without this the undo step
        // of an arrow run would stay open.
        view->OnFocusOut = [this] { EndArrowMoving(); };
    }
}

// -- hit test and mouse --------------------------------------------------------------------

bool TFBEdit::HitTest(int x, int y)
{
    // the workspace layer spans the double page whatever its location says
    const ImageView* view = View();
    return !NoBook && view && view->BitmapRect().Left <= x && x < view->BitmapRect().Right
        && view->BitmapRect().Top <= y && y < view->BitmapRect().Bottom;
}

// Walks down from the layer just below this one, and the first object hit wins. Layers above this
// one, which have a higher index, are not looked at.
TFBLayoutObject* TFBEdit::ObjectAt(int x, int y) const
{
    const LayerCollection* layers = Collection();
    if (!layers)
        return nullptr;
    for (int i = layers->IndexOf(this) - 1; i >= 0; --i)
        if (auto* object = dynamic_cast<TFBLayoutObject*>(layers->Items(i)))
            if (object->HitTest(x, y))
                return object;
    return nullptr;
}

void TFBEdit::MouseDown(MouseButton button, ShiftState shift, int x, int y)
{
    // A double click is reported for the current selection without a new hit test, and leaves the
    // selection and MouseIsDown untouched.
    if (shift & Shift::Double) {
        FireObjectDblClick(Selected);
        PositionedLayer::MouseDown(button, shift, x, y);
        return;
    }
    // The test of MouseIsDown keeps a second button, pressed while the first is held, from
    // changing the selection or moving MouseDownPoint.
    if ((button == MouseButton::Left || button == MouseButton::Right) && !MouseIsDown
        && PreviewKind == 0 && !NoBook) {
        MouseIsDown = true;
        MouseDownPoint = QPoint(x, y);
        TFBLayoutObject* object = ObjectAt(x, y);
        // On a page that forbids page selection, a hit on the background counts as a hit on
        // nothing, so SelectObject gets null below.
        if (object && object->Kind() == otBackground && object->KeyStore()
            && (optionsOf(object->KeyStore()->Page) & PageOption::poNoPageSelection))
            object = nullptr;
        if (object && object == Selected)
            SelectObject(object);
        else {
            // The selection changes before the press is sent round again, so the layers that
            // receive it already belong to the new object. MouseIsDown is still true at that
            // moment, so a nested call of this method would skip the selection.
            SelectObject(object);
            // the layer now under the point (the new object's band) takes the same press
            if (Collection())
                Collection()->RedispatchMouseDown(button, shift, x, y, this);
            // In creative mode the flag is dropped once the press has been passed on. Otherwise it
            // stays set, because MouseMove needs it to start a photo drag.
            MouseIsDown = !CreativeMode;
            if (View())
                View()->Invalidate();
        }
    }
    PositionedLayer::MouseDown(button, shift, x, y);
}

void TFBEdit::MouseMove(ShiftState shift, int x, int y)
{
    if (NoBook || PreviewKind != 0)
        return;
    TFBLayoutObject* object = ObjectAt(x, y);
    if (!CreativeMode) {
        // A HoverSpecial left over from a list drag also counts as a change, even when the object
        // under the mouse is the same.
        if (object != HoverObject || HoverSpecial != 0) {
            TFBLayoutObject* old = HoverObject;
            SetHover(object);
            // The old hover object may have left the collection in the meantime, so it is looked
            // up there before it is used. Both objects are repainted after SetHover, when Paint
            // sees the new state.
            if (old && Collection() && Collection()->Contains(old))
                old->Update(old->GetBoundingRect());
            if (object)
                object->Update(object->GetBoundingRect());
        }
        // With the press at (100, 100), a move to (104, 100) is exactly the threshold and starts
        // nothing; (105, 100) activates the layer. Once active it is not tested again here, so
        // moving back to the start does not end the drag.
        if (auto* drop = dynamic_cast<TFBDragDropLayer*>(DragDropLayer); drop && !drop->Active())
            drop->SetActive(MouseIsDown
                && (std::abs(x - MouseDownPoint.x()) > DragThreshold
                    || std::abs(y - MouseDownPoint.y()) > DragThreshold));
    }
    // Moves reach the selected object while it is the topmost one under the mouse; other objects
    // get no more than the hover highlight.
    if (object && object == Selected)
        object->MouseMove(shift, x, y);
}

void TFBEdit::MouseUp(MouseButton button, ShiftState shift, int x, int y)
{
    if (PreviewKind == 0) {
        if (button == MouseButton::Left) {
            // The release goes to the selected object wherever the mouse is by now, so a press it
            // received is also ended there.
            if (Selected)
                Selected->MouseUp(button, shift, x, y);
        } else if (button == MouseButton::Right)
            ShowPopupMenu(x, y);
    }
    // Cleared in preview as well, or the next press would be taken for a second button and
    // ignored.
    MouseIsDown = false;
    PositionedLayer::MouseUp(button, shift, x, y);
}

void TFBEdit::ImageMouseDown(MouseButton button, ShiftState, int, int, Layer* layer)
{
    // A non-null layer means the press landed on one of the layers. What remains is a left press
    // beside them, which clears the selection.
    if (layer || button != MouseButton::Left || PreviewKind != 0)
        return;
    ClearSelection();
    if (View())
        View()->Invalidate();
}

void TFBEdit::ImageMouseLeave()
{
    if (PreviewKind != 0)
        return;
    if (HoverObject || HoverSpecial) {
        SetHover(nullptr);
        if (View())
            View()->Invalidate();
    }
}

// -- arrow keys ----------------------------------------------------------------------------

void TFBEdit::ImageKeyDown(int& key, ShiftState shift)
{
    if (PreviewKind != 0 || NoBook || !CreativeMode || !Selected || !isArrowKey(key))
        return;
    // a run belongs to one object: a new selection begins a new step
    if (ArrowMoving && ArrowMovingObject != Selected->KeyStore())
        EndArrowMoving();
    // The first press of a run opens the undo step and saves the object; the repeats find
    // ArrowMoving set and add to the same step. Holding Left for ten key presses gives one
    // BeginUndo, ten moves by -1 and one EndUndo.
    if (!ArrowMoving) {
        if (BeginUndo(UndoType::ObjectMove) && Selected->KeyStore())
            UndoRedoSave(1, 2, Selected->KeyStore()->Id);
        // the step is owed its end whether it began or not
        ArrowMoving = true;
        ArrowMovingObject = Selected->KeyStore();
    }
    double dx = 0, dy = 0;
    switch (key) {
    case Qt::Key_Left:
        dx = -1;
        break;
    case Qt::Key_Right:
        dx = 1;
        break;
    case Qt::Key_Up:
        dy = -1;
        break;
    default:
        dy = 1;
        break;
    }
    TFBLayoutObject* object = Selected;
    // Read before the move, because afterwards GetBoundingRect gives the new place. The union of
    // both repaints the spot the object left as well as the one it reached.
    const QRect before = object->GetBoundingRect();
    MoveSelection(true, dx, dy);
    object->UpdateGeometry(true);
    object->SaveToIni();
    object->Update(before.united(object->GetBoundingRect()));
    NotifyChange(2, 1);
    key = 0;
}

void TFBEdit::ImageKeyUp(int& key, ShiftState shift)
{
    // auto-repeat sends a release before every repeated press: only the real release ends
    // the run
    if (!isArrowKey(key) || (shift & Shift::AutoRepeat) || !ArrowMoving)
        return;
    // The release of any arrow key ends the run, even if another one is still held; the next press
    // then opens a new undo step.
    EndArrowMoving();
    key = 0;
}

void TFBEdit::EndArrowMoving()
{
    if (!ArrowMoving)
        return;
    // The state is reset before anything else is called, so a second call from within the
    // thumbnail update returns at once and does not end the undo step twice.
    ArrowMoving = false;
    TFBObjectIni* keyStore = ArrowMovingObject;
    ArrowMovingObject = nullptr;
    // The destructor ends the undo step on every way out, after the thumbnail has been updated or
    // has failed.
    struct End {
        TFBEdit& edit;
        ~End() { edit.EndUndo(3); }
    } end{*this};
    try {
        UpdateThumbnail();
    } catch (...) {
        DebugLog(QStringLiteral("TFBEdit.EndArrowMoving: thumbnail failed"));
    }
    (void)keyStore;
}

// -- drags from the main window -------------------------------------------------------

void TFBEdit::SetDragKind(std::uint8_t kind)
{
    DragKind = kind;
    // Kind 0 means that no drag is going on, so the highlight of the last target is taken away.
    if (kind == 0 && (HoverObject || HoverSpecial)) {
        SetHover(nullptr);
        if (View())
            View()->Invalidate();
    }
}

// Tells whether a drop is possible at the point and keeps the answer as the hover state: an
// accepting object in HoverObject, or a place in HoverSpecial, where 1 is the whole double page
// and 2 a free spot chosen with Alt. Paint draws a frame for place 1 but none for place 2.
bool TFBEdit::DragOver(int x, int y, ShiftState shift)
{
    if (NoBook || !View())
        return false;
    const TFBDoublePage* d = GetCurrentDoublePage();
    if (!d)
        return false;
    const int k = d->Kind;
    const bool s = d->SinglePage != 0;
    const QRect viewport = visiblePage(*View());
    TFBLayoutObject* target = nullptr;
    int place = 0;

    // With Alt in creative mode no object is looked for. If the page forbids creative mode or the
    // point is off the visible page, the drop is refused and does not fall back to the search
    // below.
    if (CreativeMode && (shift & Shift::Alt)) {
        if (!(d->GetPageOptions() & PageOption::poNoCreativeMode) && viewport.contains(x, y))
            place = 2;
    } else if (const LayerCollection* layers = Collection()) {
        // Unlike ObjectAt, the search goes on below an object that does not accept this kind of
        // drag. A drag of kind 2 over a photo therefore still reaches the background beneath it.
        for (int i = layers->IndexOf(this); i >= 0 && !target && !place; --i) {
            auto* object = dynamic_cast<TFBLayoutObject*>(layers->Items(i));
            if (!object || !object->HitTest(x, y))
                continue;
            const TFBPageOptions options
                = optionsOf(object->KeyStore() ? object->KeyStore()->Page : nullptr);
            const bool background = object->Kind() == otBackground;
            switch (DragKind) {
            case 1:
            case 4:
                if (background)
                    target = object;
                break;
            case 2:
                if (background && !(options & PageOption::poNoBackgroundEdit))
                    target = object;
                break;
            case 3:
            case 5:
                if (background && k == dpMiddle)
                    place = 1;
                break;
            case 6:
                if (background
                    && !(
                        options & (PageOption::poNoCustomImage | PageOption::poNoBackgroundEdit))) {
                    if (k == dpMiddle) {
                        // thirds of the visible double page, wherever it starts
                        const int third = viewport.width() / 3;
                        // With a visible page from 100 and 900 wide, third is 300 and right is
                        // 1000: x below 400 or above 700 picks the background hit, and 400 to 700
                        // means the whole double page. The right edge is computed because
                        // QRect::right() is one less than left plus width.
                        const int left = viewport.left(),
                                  right = viewport.left() + viewport.width();
                        if (s || x < left + third || x > right - third)
                            target = object;
                        else
                            place = 1;
                    } else
                        target = object;
                } else if (object->Kind() == otImage)
                    target = object;
                break;
            case 7:
                if (viewport.contains(x, y))
                    place = 1;
                break;
            default:
                break;
            }
        }
    }
    // Drag moves come in quick succession, so nothing is repainted while the answer stays the
    // same. On a change the old and the new highlight are both refreshed; a place has no object of
    // its own, so it needs the whole view.
    if (target != HoverObject || place != HoverSpecial) {
        auto repaint = [this](TFBLayoutObject* object, int special) {
            if (object && Collection() && Collection()->Contains(object))
                object->Update(object->GetBoundingRect());
            else if (special)
                View()->Invalidate();
        };
        repaint(HoverObject, HoverSpecial);
        SetHover(target, place);
        repaint(target, place);
    }
    return target || place;
}

void TFBEdit::OnDragDropEvent()
{
    auto* drop = dynamic_cast<TFBDragDropLayer*>(DragDropLayer);
    TFBLayoutObject* dropObject = drop ? drop->DropObject : nullptr;
    try {
        DebugLog(QStringLiteral("OnDragDropEvent: 1"));
        if (drop)
            drop->SetActive(false);
        DebugLog(QStringLiteral("OnDragDropEvent: 2"));
        // A drop on nothing or on the selected object itself swaps nothing, but the steps that end
        // the drag below still run.
        if (dropObject && Selected && dropObject != Selected) {
            DebugLog(QStringLiteral("OnDragDropEvent: 3"));
            // the image command swaps the photos of the object and the hover object
            SetHover(dropObject);
            ImageCommand(7, QString(), Selected);
            SetHover(nullptr);
        }
        MouseIsDown = false;
        DebugLog(QStringLiteral("OnDragDropEvent: 4"));
        if (drop) {
            drop->DropObject = nullptr;
            drop->SetVisible(false);
        }
        DebugLog(QStringLiteral("OnDragDropEvent: 5"));
        if (ImageView* view = View()) {
            const QPoint at = view->MousePosition();
            DebugLog(QStringLiteral("OnDragDropEvent: 6"));
            DebugLog(QStringLiteral("OnDragDropEvent: 7"));
            // the press the drag took over ends here, as the view would have ended it
            view->MouseUp(MouseButton::Left, Shift::None, at.x(), at.y());
            DebugLog(QStringLiteral("OnDragDropEvent: 8"));
        }
    } catch (...) {
        // The two objects and the key store are logged as hexadecimal addresses, and the exception
        // does not travel on into the layer that called OnDrop.
        DebugLog(
            QStringLiteral("OnDragDropEvent: DropObject %1; FSelectedObject: %2; ObjectIni: %3")
                .arg(quintptr(dropObject), 0, 16)
                .arg(quintptr(Selected), 0, 16)
                .arg(quintptr(dropObject ? dropObject->KeyStore() : nullptr), 0, 16));
        ReportHandledError(QStringLiteral("General Error"));
    }
}

void TFBEdit::ZoomChanged(TZoomLayer& zoom)
{
    ImageView* view = View();
    if (!view)
        return;
    // The guard ends the update on leaving the function, even by an exception, so scale and scroll
    // position change together.
    view->BeginUpdate();
    struct Resume {
        ImageView* view;
        ~Resume() { view->EndUpdate(); }
    } resume{view};
    // The zoom is in percent, so 150 gives a scale of 1.5. The scale is set before scrolling
    // because the scroll position depends on it.
    view->SetScale(zoom.Zoom() / 100.0);
    // A negative x stands for no anchor, and the view is then not scrolled here.
    if (zoom.ViewAnchor().x() >= 0)
        view->ScrollToKeep(zoom.BitmapCentre(), zoom.ViewAnchor());
}

// -- highlights ------------------------------------------------------------------------

void TFBEdit::Paint(Bitmap32& buffer)
{
    try {
        ImageView* view = View();
        const TFBDoublePage* d = GetCurrentDoublePage();
        if (!(LayerOptions() & LayerOption::Offscreen) && !NoBook && view && d) {
            // An empty PaintRect is taken as no restriction, so the whole buffer is painted.
            const QRect clip = view->PaintRect().isEmpty()
                ? buffer.boundsRect()
                : (view->PaintRect() & buffer.boundsRect());
            const QRect layer = view->BitmapRectRounded();
            const double scale = view->ScaleX();
            if (ViewExtras & ViewExtra::Bleed) {
                const TFBFormatEntry& entry = BookFormat.Entry(d->Kind);
                if (entry.BleedX > 0) {
                    // Millimetres become view pixels through PixelsPerMM and the zoom. The dynamic
                    // bleed is added across the page alone: with BleedX 3 and DynamicBleed 1 the
                    // frame moves in by 4 mm at each side, while top and bottom use BleedY.
                    const int bx
                        = roundEven((entry.BleedX + entry.DynamicBleed) * PixelsPerMM * scale);
                    const int by = roundEven(entry.BleedY * PixelsPerMM * scale);
                    ViewDrawing::Stipple dash{
                        {0x80000000u, 0x80000000u, 0x80000000u, 0x80000000u, 0x80FFFFFFu,
                            0x80FFFFFFu, 0x80FFFFFFu, 0x80FFFFFFu},
                        1.0, 0.0};
                    ViewDrawing::StippleRect(buffer, layer.adjusted(bx, by, -bx, -by), dash, clip);
                }
                // The fold line belongs to the bleed view and is left out for the cover and for
                // single pages, which have no fold to show.
                if (d->Kind != dpCover && d->SinglePage == 0) {
                    const double middle = layer.left() + layer.width() / 2.0;
                    ViewDrawing::Line(buffer, {middle, double(layer.top())},
                        {middle, double(layer.bottom())}, 0x40808080u, clip);
                }
            }
            if (!HideHighlights) {
                try {
                    // Gives the rectangle of the one page a background belongs to, or the whole
                    // double page when it has no page.
                    auto pageFrame = [&](const TFBLayoutObject& background) {
                        QRect rect = layer;
                        if (background.KeyStore() && background.KeyStore()->Page)
                            background.KeyStore()->Page->GetScreenRect(&background, rect);
                        return rect;
                    };
                    if (Selected) {
                        if (Selected->Kind() == otBackground)
                            doubleFrame(
                                buffer, pageFrame(*Selected), Color32Black, Color32White, clip);
                        else if (!CreativeMode)
                            ViewDrawing::PolygonOutline(
                                buffer, outline(*Selected), Color32Black, clip);
                    }
                    const auto* drop = dynamic_cast<const TFBDragDropLayer*>(DragDropLayer);
                    // While a photo drag is active its drop object takes the place of the hover
                    // object, so the red frame shows where the photo would land.
                    TFBLayoutObject* hover = drop && drop->Active() && drop->DropObject
                        ? drop->DropObject
                        : HoverObject;
                    const Color32 red = 0xFFFF0000u;
                    if (hover && hover != Selected) {
                        if (hover->Kind() == otBackground)
                            doubleFrame(buffer, pageFrame(*hover), red, Color32White, clip);
                        else
                            ViewDrawing::PolygonOutline(buffer, outline(*hover), red, clip);
                    } else if (!hover && HoverSpecial == 1)
                        doubleFrame(buffer, layer, red, Color32White, clip);
                } catch (...) {
                    // a highlight that cannot be drawn is left out
                }
            }
        }
    } catch (...) {
    }
    // Outside the try block and its conditions, so the callback runs even when nothing was drawn
    // or the drawing failed.
    if (OnAfterPaint)
        OnAfterPaint(this);
}

} // namespace albumen
