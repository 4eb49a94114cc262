/*
 * Puts three tools over the image editor's picture: a crop frame, a red-eye area and two guide
 * lines that cross. PictureRect, the place where the view shows the picture, links view pixels to
 * picture pixels. The guide lines convert against the unturned working picture themselves, while
 * the rubber bands rely on LayerTransform and the turned size. A band's drag passes through
 * DoResizing, which corrects the proposed rectangle, and the crop frame also writes each new
 * location into the editor's settings. The constructors read the editor's picture or settings, so
 * these must be in place first.
 */
#include "editors/image/ImageEditLayers.h"

#include "editors/image/TfrmImageEdit.h"
#include "platform/imageview/ImageView.h"
#include "platform/imageview/ViewDrawing.h"

#include <algorithm>
#include <cmath>

namespace albumen {

namespace {

// Two white and two black entries alternate, so a guide line stands out on dark and on light parts
// of the picture.
ViewDrawing::Stipple guideStipple()
{
    return ViewDrawing::Stipple{{Color32White, Color32White, Color32Black, Color32Black}, 1.0, 0};
}

} // namespace

TToolLayer::TToolLayer(TfrmImageEdit* editor, LayerCollection* collection)
    : Layer(collection),
      Editor(editor)
{
    SetVisible(false);
}

// ---- rotation cross -----------------------------------------------------------------------

TRotationLayer::TRotationLayer(TfrmImageEdit* editor, LayerCollection* collection)
    : TToolLayer(editor, collection)
{
    Point = QPoint(editor->FWorking.width() / 2, editor->FWorking.height() / 2);
    SetMouseEvents(true);
    SetCursor(CursorId::Default);
}

bool TRotationLayer::HitTest(int x, int y)
{
    // The whole picture reacts, not just the lines, so a click anywhere in it brings the cross
    // there.
    return Editor->PictureRect().contains(x, y);
}

// Turns a view position into working-picture pixels by the ratio of the two sizes. With a 2000
// pixel wide picture shown 500 wide from x = 100, a click at x = 350 gives 250 * 2000 / 500 =
// 1000.
void TRotationLayer::moveTo(int x, int y)
{
    const QRect r = Editor->PictureRect();
    if (r.width() <= 0 || r.height() <= 0)
        return;
    // A drag may leave the picture; clamping holds the cross at its border. The far border counts
    // as inside, so Point can equal the full width or height.
    const double dx = std::clamp(x - r.left(), 0, r.width());
    const double dy = std::clamp(y - r.top(), 0, r.height());
    Point = QPoint(int(std::nearbyint(dx * Editor->FWorking.width() / r.width())),
        int(std::nearbyint(dy * Editor->FWorking.height() / r.height())));
    Changed();
    Editor->UpdateStatus();
}

void TRotationLayer::MouseDown(MouseButton button, ShiftState, int x, int y)
{
    if (button != MouseButton::Left)
        return;
    dragging_ = true;
    moveTo(x, y);
}

void TRotationLayer::MouseMove(ShiftState shift, int x, int y)
{
    // The button state is tested as well as the flag, so the cross stays put if the button is no
    // longer down.
    if (dragging_ && (shift & Shift::Left))
        moveTo(x, y);
}

void TRotationLayer::MouseUp(MouseButton, ShiftState, int, int)
{
    dragging_ = false;
}

void TRotationLayer::Paint(Bitmap32& buffer)
{
    const int wk = Editor->FWorking.width(), hk = Editor->FWorking.height();
    // The picture's size is the divisor below, so an empty picture must leave here.
    if (wk <= 0 || hk <= 0)
        return;
    const QRect r = Editor->PictureRect();
    const ImageView* view = View();
    const QRect clip
        = view && !view->PaintRect().isEmpty() ? view->PaintRect() : buffer.boundsRect();
    const double x = r.left() + std::nearbyint(double(r.width()) * Point.x() / wk);
    const double y = r.top() + std::nearbyint(double(r.height()) * Point.y() / hk);
    ViewDrawing::Stipple vertical = guideStipple();
    ViewDrawing::StippleLine(
        buffer, QPointF(x, r.top()), QPointF(x, r.top() + r.height()), vertical, clip);
    ViewDrawing::Stipple horizontal = guideStipple();
    ViewDrawing::StippleLine(
        buffer, QPointF(r.left(), y), QPointF(r.left() + r.width(), y), horizontal, clip);
}

// ---- rubber bands -------------------------------------------------------------------------

TRubberBandToolLayer::TRubberBandToolLayer(TfrmImageEdit* editor, LayerCollection* collection)
    : RubberBandLayer(collection),
      Editor(editor)
{
    SetVisible(false);
    SetScaled(true);
}

// Example: a turned picture of 2000 x 1000 shown as 500 x 250 at (10, 20) gives shifts of 10 and
// 20 and scales of 0.25. Without a picture the default transform is returned, which also avoids a
// division by zero.
ViewTransform TRubberBandToolLayer::LayerTransform() const
{
    ViewTransform t;
    const QRect r = Editor->PictureRect();
    const QSize oriented = Editor->GetOrientedSize();
    if (r.isEmpty() || oriented.isEmpty())
        return t;
    t.ShiftX = r.left();
    t.ShiftY = r.top();
    t.ScaleX = double(r.width()) / oriented.width();
    t.ScaleY = double(r.height()) / oriented.height();
    return t;
}

void TRubberBandToolLayer::MouseDown(MouseButton button, ShiftState shift, int x, int y)
{
    Editor->View().Changed();
    RubberBandLayer::MouseDown(button, shift, x, y);
}

void TRubberBandToolLayer::Paint(Bitmap32& buffer)
{
    if (Editor->FWorking.width() == 0)
        return;
    RubberBandLayer::Paint(buffer);
}

void TRubberBandToolLayer::DoResizing(
    const FloatRect& oldLocation, FloatRect& newLocation, DragState state, ShiftState)
{
    const QSize size = Editor->GetOrientedSize();
    // Corrects newLocation in place, so the caller goes on with the corrected rectangle.
    ConstrainToolRect(oldLocation, newLocation, state,
        Proportional ? AspectLock::Locked : AspectLock::Free, size.width(), size.height());
    Editor->UpdateCommands();
    Editor->UpdateStatus();
}

TViewLayer::TViewLayer(TfrmImageEdit* editor, LayerCollection* collection)
    : TRubberBandToolLayer(editor, collection)
{
    const QSize size = editor->GetOrientedSize();
    MinWidth = ToolMinimumSide(32.0, size.width());
    MinHeight = ToolMinimumSide(32.0, size.height());
    HandleSize = 5;
    const TRect& crop = editor->FSettings.CropRect;
    SetAspectLock(editor->FLockAspect);
    // crop refers to the very settings that SetLocation overwrites; the FloatRect copies its four
    // values before that happens.
    SetLocation(
        FloatRect{double(crop.Left), double(crop.Top), double(crop.Right), double(crop.Bottom)});
}

void TViewLayer::SetAspectLock(bool locked)
{
    Proportional = locked;
    // A side handle changes one dimension only and would break a locked ratio, so it is offered
    // only while the ratio is free.
    Handles = HandleFrame | HandleCorners | HandleCentre | (locked ? 0u : unsigned(HandleSides));
    Changed();
}

// Keeps two forms of the frame in the settings: CropRect in turned picture pixels, and MaskRect in
// view pixels counted from the shown picture's corner. The base class must store the location
// first, because the adjusted location is read back from it.
void TViewLayer::SetLocation(const FloatRect& location)
{
    TRubberBandToolLayer::SetLocation(location);
    TFBImageProperties& s = Editor->FSettings;
    s.CropRect = ClampCropFrame(location, s.OrientedWidth, s.OrientedHeight);
    const QRect screen = RoundedRect(GetAdjustedLocation());
    const QRect picture = Editor->PictureRect();
    // Right and bottom are left plus width and top plus height, since QRect::right() and bottom()
    // name the last pixel, while a TRect ends one past it.
    s.MaskRect = TRect{screen.left() - picture.left(), screen.top() - picture.top(),
        screen.left() + screen.width() - picture.left(),
        screen.top() + screen.height() - picture.top()};
}

void TViewLayer::MouseUp(MouseButton button, ShiftState shift, int x, int y)
{
    TRubberBandToolLayer::MouseUp(button, shift, x, y);
    // With a mask effect chosen the preview is rendered again, once, when the button is released;
    // otherwise a repaint of the view is enough.
    if (!Editor->FSettings.MaskFrame.EffectName.isEmpty())
        Editor->RenderPreview(0);
    else
        Editor->View().Changed();
    Editor->UpdateCommands();
    Editor->UpdateStatus();
}

TRedEyeLayer::TRedEyeLayer(TfrmImageEdit* editor, LayerCollection* collection)
    : TRubberBandToolLayer(editor, collection)
{
    HandleSize = 5;
    Handles = HandleFrame | HandleCorners | HandleSides | HandleCentre;
    const QSize size = editor->GetOrientedSize();
    MinWidth = ToolMinimumSide(20.0, size.width());
    MinHeight = ToolMinimumSide(20.0, size.height());
    // centred on the picture as shown: the band works in turned pixels
    const int x = size.width() / 2, y = size.height() / 2;
    // Example: an 800 x 600 picture has its centre at (400, 300), so the band starts as (368, 268)
    // to (432, 332).
    SetLocation(FloatRect{double(x - 32), double(y - 32), double(x + 32), double(y + 32)});
}

} // namespace albumen
