/*
 * Turns mouse input into a new zoom percentage and an anchor pair: a view pixel and the bitmap
 * point to show there. A press arms the layer or, for a left-button zoom out, zooms at once; moves
 * can turn a held left button into a rubber band; the release zooms by a step or to the band.
 * Clicks go through StepAt, and zoom changes end in ApplyZoom, which needs the anchor pair set
 * beforehand.
 */
#include "platform/imageview/ZoomLayer.h"

#include "platform/imageview/ImageView.h"
#include "platform/imageview/ViewDrawing.h"

#include <cmath>
#include <cstdlib>

namespace albumen {

TZoomLayer::TZoomLayer(LayerCollection* collection) : TToolLayer(collection)
{
    SetLayerOptions(LayerOptions() | LayerOption::Visible | LayerOption::MouseEvents);
    SetScaled(true);
    stepIndex_ = steps_.IndexOf(zoom_);
}

// Stores the limited zoom and its step index before DoZoom runs, so code reacting to the zoom
// reads the new state.
void TZoomLayer::ApplyZoom(float percent)
{
    const float limited = steps_.Limit(percent);
    stepIndex_ = steps_.IndexOf(limited);
    zoom_ = limited;
    Changed();
    DoZoom();
}

void TZoomLayer::SetZoom(float percent)
{
    // Clears the pair so that a point left from an earlier click is not kept in place.
    viewAnchor_ = QPoint(-1, -1);
    bitmapCentre_ = QPoint(-1, -1);
    ApplyZoom(percent);
}

bool TZoomLayer::CanZoom(Direction direction) const
{
    return direction == Direction::Out ? steps_.CanZoomOut(stepIndex_)
                                       : steps_.CanZoomIn(stepIndex_);
}

void TZoomLayer::ZoomToFit(int margin)
{
    const ImageView* view = View();
    if (!view)
        return;
    const QSize bitmap = view->BitmapSize();
    if (const auto zoom = ZoomStepTable::FitZoom(
            view->Width(), view->Height(), bitmap.width(), bitmap.height(), margin))
        SetZoom(*zoom);
}

void TZoomLayer::SetZoomSteps(std::vector<float> steps)
{
    steps_ = ZoomStepTable(std::move(steps));
    // The zoom itself stays; only its place in the new table is looked up again.
    stepIndex_ = steps_.IndexOf(zoom_);
}

void TZoomLayer::UpdateCursor(ShiftState shift)
{
    if (shift & Shift::Ctrl)
        SetCursor(CanZoom(Direction::Out) ? CursorZoomOut : CursorNoZoom);
    else
        SetCursor(CanZoom(Direction::In) ? CursorZoomIn : CursorNoZoom);
    TToolLayer::UpdateCursor(shift);
}

void TZoomLayer::StepAt(int stepIndex, int x, int y)
{
    if (steps_[stepIndex] == zoom_)
        return;
    viewAnchor_ = QPoint(x, y);
    // Taken before ApplyZoom, while the old zoom still applies, so the point under the pointer is
    // the one kept.
    bitmapCentre_ = BitmapPoint(x, y);
    ApplyZoom(steps_[stepIndex]);
}

void TZoomLayer::MouseDown(MouseButton button, ShiftState shift, int x, int y)
{
    // A second button pressed while one is held is ignored.
    if (buttonDown_)
        return;
    const bool ctrl = shift & Shift::Ctrl;
    if (button == MouseButton::Right && ZoomMode == 1) {
        if (CanZoom(Direction::Out)) {
            buttonDown_ = true;
            dragStart_ = QPoint(x, y);
            SetCursor(CursorZoomOut);
        } else {
            SetCursor(CursorNoZoom);
        }
    } else if (button == MouseButton::Left && ((ZoomMode < 2 && ctrl) || ZoomMode == 3)) {
        // Zooms on the press and leaves buttonDown_ false, so the matching release does nothing.
        if (CanZoom(Direction::Out))
            StepAt(steps_.StepBelow(stepIndex_), x, y);
        else
            SetCursor(CursorNoZoom);
    } else if (button == MouseButton::Left) {
        // Zooming in waits for the release, since the press may still grow into a drag.
        if (CanZoom(Direction::In)) {
            buttonDown_ = true;
            dragStart_ = QPoint(x, y);
        } else {
            SetCursor(CursorNoZoom);
        }
    }
    SetPositionPoint(BitmapPoint(x, y));
}

void TZoomLayer::MouseMove(ShiftState shift, int x, int y)
{
    SetPositionPoint(BitmapPoint(x, y));
    const bool out = (ZoomMode == 0 && (shift & Shift::Ctrl)) || ZoomMode == 3;
    if (out)
        SetCursor(CanZoom(Direction::Out) ? CursorZoomOut : CursorNoZoom);
    else
        SetCursor(CanZoom(Direction::In) ? CursorZoomIn : CursorNoZoom);

    // A right press can also set buttonDown_, so the left button is checked before a band can
    // start.
    if (!buttonDown_ || !(shift & Shift::Left))
        return;
    // Both distances must exceed 8: from (100, 100), (109, 108) is still a click and (109, 109)
    // starts the band, which then stays on even if the pointer returns.
    if (!dragging_ && std::abs(x - dragStart_.x()) > 8 && std::abs(y - dragStart_.y()) > 8)
        dragging_ = true;
    if (dragging_) {
        const QPoint a = BitmapPoint(dragStart_.x(), dragStart_.y());
        const QPoint b = BitmapPoint(x, y);
        const FloatRect band
            = FloatRect{double(a.x()), double(a.y()), double(b.x()), double(b.y())}.Normalized();
        SetLocation(band);
        SetPositionRect(QRect(
            QPoint(int(band.Left), int(band.Top)), QPoint(int(band.Right), int(band.Bottom))));
    }
}

void TZoomLayer::MouseUp(MouseButton button, ShiftState shift, int x, int y)
{
    if (!buttonDown_)
        return;
    const bool ctrl = shift & Shift::Ctrl;
    const ImageView* view = View();
    // Modes 0 and 1 read Ctrl again here, so holding it while releasing the left button ends the
    // press without a zoom.
    if ((button == MouseButton::Left && ZoomMode < 2 && !ctrl) || ZoomMode == 2) {
        if (dragging_) {
            const FloatRect band = Location();
            const int w = view ? view->Width() : 0, h = view ? view->Height() : 0;
            // A band that rounds to nothing has no zoom that makes it fill the view.
            if (const auto zoom = ZoomStepTable::DragZoom(w, h, band.Width(), band.Height())) {
                viewAnchor_ = QPoint(w / 2, h / 2);
                // Halves round to even by default: a band from 10 to 31 has its middle at 20.5,
                // which gives 20.
                bitmapCentre_ = QPoint(int(std::nearbyint((band.Left + band.Right) / 2)),
                    int(std::nearbyint((band.Top + band.Bottom) / 2)));
                ApplyZoom(*zoom);
            }
        } else {
            StepAt(steps_.StepAbove(stepIndex_), x, y);
        }
    } else if (button == MouseButton::Right && ZoomMode == 1) {
        StepAt(steps_.StepBelow(stepIndex_), x, y);
    }
    dragStart_ = QPoint(Unset, Unset);
    if (dragging_)
        Changed();
    buttonDown_ = false;
    dragging_ = false;
}

void TZoomLayer::Paint(Bitmap32& buffer)
{
    if (!dragging_)
        return;
    const ImageView* view = View();
    const QRect clip
        = view && !view->PaintRect().isEmpty() ? view->PaintRect() : buffer.boundsRect();
    // Black, black, white, white at half an entry per pixel: 4-pixel dashes.
    ViewDrawing::Stipple dash{{Color32Black, Color32Black, Color32White, Color32White}, 0.5, 0};
    // dash is new on each paint, so the pattern starts afresh at the top left corner.
    ViewDrawing::StippleRect(buffer, RoundedRect(GetAdjustedLocation()), dash, clip);
}

} // namespace albumen
