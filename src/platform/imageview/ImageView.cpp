/*
 * Places a page bitmap and its layers in a client area, routes input to the layers and paints
 * everything into a buffer. Changes of size, scale, alignment and scroll go through
 * UpdateTransform, which tells the layers and the owner only if the mapping really changed.
 * Invalid areas gather in dirty_ and are reported through OnInvalidate, except inside BeginUpdate
 * and EndUpdate or while painting. Paint runs the stages for each rectangle of a region, with
 * paintRect_ as the clip that layers read back. RenderTo and PaintTo paint the same way into other
 * bitmaps and then restore dirty_.
 */
#include "platform/imageview/ImageView.h"

#include "platform/bitmap/Bitmap32.h"
#include "platform/imageview/Layer.h"
#include "platform/imageview/ScaledDraw.h"

#include <algorithm>
#include <cmath>

namespace albumen {

ImageView::ImageView()
    : bitmap_(std::make_unique<Bitmap32>()),
      layers_(std::make_unique<LayerCollection>(this)),
      scaledBitmap_(std::make_unique<ScaledCopy>())
{
    // Stages run in the order they are added, so the layers come last and lie over the page.
    stages_.Add(PaintStageKind::ClearBackground);
    stages_.Add(PaintStageKind::DrawBitmap);
    stages_.Add(PaintStageKind::DrawLayers, LayerOption::Visible);
}

ImageView::~ImageView()
{
    // Layers may ask the view for its mapping while they go.
    layers_->Clear();
}

// -- page, control and mapping ------------------------------------------------------------

QSize ImageView::BitmapSize() const
{
    return bitmap_->empty() ? QSize(0, 0) : QSize(bitmap_->width(), bitmap_->height());
}

void ImageView::SetBitmapSize(int width, int height)
{
    if (QSize(width, height) == BitmapSize())
        return;
    bitmap_->setSize(width, height);
    BitmapChanged();
}

void ImageView::BitmapChanged()
{
    // The scaled copy holds the old pixels. UpdateTransform invalidates only when the mapping
    // changes, so an edit that keeps the page size needs the Invalidate below.
    scaledBitmap_->Reset();
    UpdateTransform();
    Invalidate();
}

void ImageView::SetClientSize(QSize size)
{
    // A negative width or height counts as 0.
    size = size.expandedTo(QSize(0, 0));
    if (size == client_)
        return;
    client_ = size;
    UpdateTransform();
    Invalidate();
}

void ImageView::SetScaleMode(ScaleMode mode)
{
    if (mode == scaleMode_)
        return;
    scaleMode_ = mode;
    UpdateTransform();
}

void ImageView::SetBitmapAlign(BitmapAlign align)
{
    if (align == align_)
        return;
    align_ = align;
    UpdateTransform();
}

void ImageView::SetScale(double scale)
{
    // Written as a negated comparison so that NaN is refused together with zero and negative
    // scales; ControlToBitmapFixed divides by the scale.
    if (!(scale > 0) || !std::isfinite(scale))
        return;
    if (scale == scale_ && scaleMode_ == ScaleMode::Scale)
        return;
    scaleMode_ = ScaleMode::Scale;
    scale_ = scale;
    UpdateTransform();
}

void ImageView::SetOffset(QPointF offset)
{
    // The offset is stored under every alignment but moves the page only under Custom; a later
    // switch to Custom picks it up in UpdateTransform.
    offset_ = offset;
    if (align_ == BitmapAlign::Custom)
        UpdateTransform();
}

FloatRect ImageView::BitmapRect() const
{
    const QSize b = BitmapSize();
    return transform_.ToView(FloatRect{0, 0, double(b.width()), double(b.height())});
}

QRect ImageView::BitmapRectRounded() const
{
    return RoundedRect(BitmapRect());
}

QPoint ImageView::ControlToBitmapFixed(QPoint view) const
{
    // Divided towards zero. A 16.16 reverse scale would put a view pixel that lies exactly
    // on a bitmap pixel's edge (view 3 at 300 %) into the pixel before; the exact
    // quotient, nudged past rounding noise, does not.
    const auto axis = [](int v, double shift, double scale) {
        // At shift 0 and 300 %, view 3 gives pixel 1. View -1 gives -0.33, which truncates to 0,
        // so up to two view pixels before the page still count as its first pixel.
        const double q = (v - std::nearbyint(shift)) / scale;
        return int(std::trunc(q + (q >= 0 ? 1e-9 : -1e-9)));
    };
    return QPoint(axis(view.x(), transform_.ShiftX, transform_.ScaleX),
        axis(view.y(), transform_.ShiftY, transform_.ScaleY));
}

QSizeF ImageView::ScrollRange() const
{
    const QSize b = BitmapSize();
    return QSizeF(std::max(0.0, b.width() * transform_.ScaleX - client_.width()),
        std::max(0.0, b.height() * transform_.ScaleY - client_.height()));
}

void ImageView::ScrollTo(QPointF position)
{
    if (position == scroll_)
        return;
    // Stored as asked for; UpdateTransform rounds it to whole pixels and limits it to the scroll
    // range, or sets it to 0 if the page fits.
    scroll_ = position;
    UpdateTransform();
}

void ImageView::ScrollToKeep(QPointF bitmapPoint, QPointF viewPoint)
{
    // With the scale fixed, the shift that puts bitmapPoint at viewPoint decides the scroll.
    const double sx = transform_.ScaleX, sy = transform_.ScaleY;
    // To keep bitmap column 100 at view column 50 at 200 %, the scroll has to be 100 * 2 - 50 =
    // 150. Near the page's edges the limit in UpdateTransform wins and the point ends up
    // elsewhere.
    ScrollTo(QPointF(bitmapPoint.x() * sx - viewPoint.x(), bitmapPoint.y() * sy - viewPoint.y()));
}

void ImageView::ScrollToCenter(QPointF bitmapPoint)
{
    ScrollToKeep(bitmapPoint, QPointF(client_.width() / 2.0, client_.height() / 2.0));
}

void ImageView::FitToView(int marginX, int marginY)
{
    const QSize b = BitmapSize();
    const double room_w = client_.width() - 2.0 * marginX;
    const double room_h = client_.height() - 2.0 * marginY;
    if (b.isEmpty() || room_w <= 0 || room_h <= 0)
        return;
    // The smaller ratio lets both sides fit: a 400 x 200 page in a 220 x 220 client with margins
    // of 10 gets min(0.5, 1) = 0.5. SetScale also switches the mode to Scale, so the fit does not
    // follow later size changes.
    SetScale(std::min(room_w / b.width(), room_h / b.height()));
}

void ImageView::UpdateTransform()
{
    const QSize b = BitmapSize();
    const double w = client_.width(), h = client_.height();
    double sx = 1, sy = 1;
    // With an empty page or client the ratios below would divide by zero or give a scale of 0, so
    // the fitting modes stay at 1.
    const bool room = !b.isEmpty() && w > 0 && h > 0;
    switch (scaleMode_) {
    case ScaleMode::Normal:
        break;
    case ScaleMode::Scale:
        sx = sy = scale_;
        break;
    case ScaleMode::Stretch:
        if (room) {
            sx = w / b.width();
            sy = h / b.height();
        }
        break;
    case ScaleMode::Resize:
    case ScaleMode::Optimal:
        if (room) {
            sx = sy = std::min(w / b.width(), h / b.height());
            // Resize enlarges a small page, Optimal stops at 100 %: for a 100 x 100 page in a 300
            // x 200 client the scale is 2 or 1.
            if (scaleMode_ == ScaleMode::Optimal)
                sx = sy = std::min(sx, 1.0);
        }
        break;
    }

    ViewTransform t;
    t.ScaleX = sx;
    t.ScaleY = sy;
    const double scaledW = b.width() * sx, scaledH = b.height() * sy;
    if (align_ == BitmapAlign::Custom) {
        t.ShiftX = offset_.x();
        t.ShiftY = offset_.y();
        scroll_ = {};
    } else {
        // A page smaller than the control cannot scroll; a larger one scrolls within its range.
        const auto axis = [&](double scaled, double client, double& scroll) {
            if (scaled <= client) {
                scroll = 0;
                // Rounded down so that the page starts on a whole pixel: 50 pixels in a client of
                // 101 start at 25.
                return align_ == BitmapAlign::Center ? std::floor((client - scaled) / 2) : 0.0;
            }
            // The upper limit is rounded up so that a partly covered last pixel can be reached: a
            // scaled width of 250.5 in a client of 100 scrolls as far as 151.
            scroll = std::clamp(std::round(scroll), 0.0, std::ceil(scaled - client));
            return -scroll;
        };
        double scrollX = scroll_.x(), scrollY = scroll_.y();
        t.ShiftX = axis(scaledW, w, scrollX);
        t.ShiftY = axis(scaledH, h, scrollY);
        scroll_ = QPointF(scrollX, scrollY);
    }
    // scroll_ has been corrected by now even if nothing else happens. An equal mapping notifies no
    // one, so callers that changed something besides the mapping invalidate for themselves.
    if (t == transform_)
        return;
    transform_ = t;
    LayersChanged();
    // PaintTo sets quietLayout_ while it borrows the layout for another size, which the owner must
    // not take for a real change.
    if (OnGeometryChanged && !quietLayout_)
        OnGeometryChanged();
}

void ImageView::LayersChanged()
{
    for (int i = 0; i < layers_->Count(); ++i)
        layers_->Items(i)->ViewChanged();
    Invalidate();
}

void ImageView::LayerRemoved(Layer* layer)
{
    // Cleared so that the view does not hold on to a layer that has left the collection.
    if (cursorLayer_ == layer)
        cursorLayer_ = nullptr;
}

// -- updates ------------------------------------------------------------------------------

void ImageView::BeginUpdate()
{
    ++updateCount_;
}

void ImageView::EndUpdate()
{
    // An EndUpdate without its BeginUpdate leaves the count at 0 instead of taking it below. The
    // outermost one reports all that has gathered, but dirty_ keeps it until TakeDirtyRegion or
    // Paint takes it out.
    if (updateCount_ > 0)
        --updateCount_;
    if (updateCount_ == 0 && !dirty_.isEmpty() && OnInvalidate)
        OnInvalidate(dirty_);
}

void ImageView::Invalidate(const QRect& viewRect)
{
    const QRect r = viewRect & QRect(QPoint(0, 0), client_);
    if (r.isEmpty())
        return;
    dirty_ += r;
    // The area is already in dirty_ at this point, so holding back the report during an update or
    // a paint does not lose it.
    if (updateCount_ == 0 && !painting_ && OnInvalidate)
        OnInvalidate(QRegion(r));
}

void ImageView::Invalidate()
{
    Invalidate(QRect(QPoint(0, 0), client_));
}

QRegion ImageView::TakeDirtyRegion()
{
    QRegion r;
    // The swap hands over the gathered region and leaves dirty_ empty in one step.
    r.swap(dirty_);
    return r;
}

// -- input --------------------------------------------------------------------------------

void ImageView::RouteCursor(Layer* layer)
{
    cursorLayer_ = layer;
    SetCursor(layer ? layer->Cursor() : CursorId::Default);
}

void ImageView::MouseDown(MouseButton button, ShiftState shift, int x, int y)
{
    mouse_ = QPoint(x, y);
    Layer* layer = layers_->MouseDown(button, shift, x, y);
    // A press that no layer takes leaves the cursor as it was, whereas MouseMove goes back to the
    // default cursor when it gets no layer.
    if (layer)
        RouteCursor(layer);
    if (OnMouseDown)
        OnMouseDown(button, shift, x, y, layer);
}

void ImageView::MouseMove(ShiftState shift, int x, int y)
{
    mouse_ = QPoint(x, y);
    Layer* layer = layers_->MouseMove(shift, x, y);
    RouteCursor(layer);
    if (OnMouseMove)
        OnMouseMove(shift, x, y, layer);
}

void ImageView::MouseUp(MouseButton button, ShiftState shift, int x, int y)
{
    mouse_ = QPoint(x, y);
    Layer* layer = layers_->MouseUp(button, shift, x, y);
    if (OnMouseUp)
        OnMouseUp(button, shift, x, y, layer);
}

void ImageView::MouseLeave()
{
    if (OnMouseLeave)
        OnMouseLeave();
}

void ImageView::FocusOut()
{
    if (OnFocusOut)
        OnFocusOut();
}

bool ImageView::MouseWheel(int delta, ShiftState shift, int x, int y)
{
    return OnMouseWheel && OnMouseWheel(delta, shift, x, y);
}

void ImageView::KeyDown(int& key, ShiftState shift)
{
    if (OnKeyDown)
        OnKeyDown(key, shift);
}

void ImageView::KeyUp(int& key, ShiftState shift)
{
    if (OnKeyUp)
        OnKeyUp(key, shift);
}

void ImageView::SetCursor(int cursor)
{
    if (cursor == cursor_)
        return;
    cursor_ = cursor;
    if (OnCursorChanged)
        OnCursorChanged(cursor);
}

void ImageView::RefreshCursor()
{
    // Reports the present number again, which SetCursor would suppress because it has not changed.
    if (OnCursorChanged)
        OnCursorChanged(cursor_);
}

// -- painting -----------------------------------------------------------------------------

void ImageView::Paint(Bitmap32& buffer, const QRegion& region)
{
    // Stages and layers draw in client coordinates, so the buffer has the full client size even
    // for a small region.
    if (buffer.width() != client_.width() || buffer.height() != client_.height())
        buffer.setSize(client_.width(), client_.height());
    const QRegion area = region & QRect(QPoint(0, 0), client_);
    painting_ = true;
    try {
        for (const QRect& r : area)
            PaintRegionRect(buffer, r);
    } catch (...) {
        // If painting_ stayed set after an exception, Invalidate would no longer report anything
        // until another paint had finished.
        painting_ = false;
        paintRect_ = {};
        throw;
    }
    painting_ = false;
    paintRect_ = {};
    // Only the painted part is taken out; invalid areas outside it still wait for their own paint.
    dirty_ -= area;
}

void ImageView::PaintRegionRect(Bitmap32& buffer, const QRect& rect)
{
    for (int i = 0; i < stages_.Count(); ++i) {
        paintRect_ = rect;
        RunStage(buffer, i);
    }
}

void ImageView::RunStage(Bitmap32& buffer, int index)
{
    const PaintStage stage = stages_[index];
    const QRect clip = paintRect_;
    switch (stage.Stage) {
    case PaintStageKind::Custom:
        if (OnPaintStage)
            OnPaintStage(*this, buffer, index);
        break;
    case PaintStageKind::ClearBuffer:
        buffer.fillRect(clip, Color);
        break;
    case PaintStageKind::ClearBackground: {
        // The bitmap covers its rectangle only when it is drawn opaque.
        QRegion background(clip);
        if (!bitmap_->empty() && bitmap_->drawMode() == DrawMode::Opaque)
            background -= BitmapRectRounded();
        for (const QRect& r : background)
            buffer.fillRect(r, Color);
        break;
    }
    case PaintStageKind::DrawBitmap:
        if (!bitmap_->empty())
            scaledBitmap_->Draw(*bitmap_, buffer, BitmapRectRounded(), clip);
        break;
    case PaintStageKind::DrawLayers:
        PaintLayers(buffer, stage.Parameter);
        break;
    case PaintStageKind::ControlFrame:
        buffer.frameRect(QRect(QPoint(0, 0), client_), Color32Black);
        break;
    case PaintStageKind::BitmapFrame:
        if (!bitmap_->empty())
            buffer.frameRect(BitmapRectRounded().adjusted(-1, -1, 1, 1), Color32Black);
        break;
    }
    // Whatever a custom handler did to paintRect_ through nested painting, the stage ends with the
    // clip it started with.
    paintRect_ = clip;
}

void ImageView::PaintLayers(Bitmap32& buffer, std::uint32_t mask)
{
    // The first pass goes from the top layer down and gives each layer the part of its bounds that
    // no opaque layer above covers. The second runs the jobs in reverse, bottom layer first, so
    // that upper layers draw over lower ones. If an opaque top layer fills the left half of the
    // clip, the layers beneath are painted in the right half only.
    const QRect clip = paintRect_.isEmpty() ? QRect(QPoint(0, 0), client_) : paintRect_;
    // Top down first: what an opaque layer covers needs nothing beneath it painted.
    struct Job {
        Layer* layer;
        QRegion area;
    };
    std::vector<Job> jobs;
    QRegion uncovered(clip);
    for (int i = layers_->Count() - 1; i >= 0 && !uncovered.isEmpty(); --i) {
        Layer* layer = layers_->Items(i);
        if (!(layer->LayerOptions() & mask))
            continue;
        const QRect bounds = layer->ViewBounds();
        // Empty bounds do not mean that there is nothing to draw: such a layer is given everything
        // still uncovered.
        QRegion area = bounds.isEmpty() ? uncovered : uncovered & bounds;
        if (area.isEmpty())
            continue;
        const QRect opaque = layer->OpaqueViewRect();
        // This follows the computation of area, so the layer still paints its own opaque part and
        // only those beneath it lose it.
        if (!opaque.isEmpty())
            uncovered -= opaque;
        jobs.push_back({layer, std::move(area)});
    }
    for (auto it = jobs.rbegin(); it != jobs.rend(); ++it)
        for (const QRect& r : it->area) {
            // A region can consist of several rectangles, while layers read a single clip from the
            // view, so each rectangle gets its own Paint call.
            paintRect_ = r;
            it->layer->Paint(buffer);
        }
    paintRect_ = clip;
}

namespace {

// Copies the part of from at fromRect that lies inside both bitmaps to to at toTopLeft.
void CopyPixels(const Bitmap32& from, QRect fromRect, Bitmap32& to, QPoint toTopLeft)
{
    const QPoint shift = toTopLeft - fromRect.topLeft();
    // The bounds of the target are moved back into source coordinates, so one intersection limits
    // both sides. Copying from column 10 to column 0 has a shift of -10, and a target 50 wide then
    // admits source columns 10 to 59.
    const QRect area = fromRect & from.boundsRect() & to.boundsRect().translated(-shift);
    for (int y = area.top(); y <= area.bottom(); ++y)
        std::copy_n(from.scanLine(y) + area.left(), area.width(),
            to.scanLine(y + shift.y()) + area.left() + shift.x());
}

} // namespace

void ImageView::RenderTo(Bitmap32& target, const QRect& viewRect)
{
    if (viewRect.isEmpty())
        return;
    if (target.width() != viewRect.width() || target.height() != viewRect.height())
        target.setSize(viewRect.width(), viewRect.height());
    Bitmap32 buffer(client_.width(), client_.height());
    // The target's pixels go in first, so that stages which leave parts unpainted or blend have
    // them as their ground.
    CopyPixels(target, target.boundsRect(), buffer, viewRect.topLeft());
    const QRegion saved = dirty_;
    Paint(buffer, QRegion(viewRect));
    // Paint took the region out of dirty_, but the control itself has not been repainted there, so
    // its pending areas are put back.
    dirty_ = saved;
    CopyPixels(buffer, viewRect, target, QPoint(0, 0));
}

void ImageView::PaintTo(Bitmap32& dest, const QRect& destRect)
{
    const QRect area = destRect & dest.boundsRect();
    if (area.isEmpty())
        return;
    // Lay the view out for the target size, paint, then put everything back.
    const QSize savedClient = client_;
    const QPointF savedScroll = scroll_;
    const QRegion savedDirty = dirty_;
    const auto restore = [&] {
        client_ = savedClient;
        scroll_ = savedScroll;
        // This can invalidate the whole client, so dirty_ is put back only afterwards.
        UpdateTransform();
        dirty_ = savedDirty;
        // Lowered by hand, because EndUpdate would call OnInvalidate although nothing in the
        // control has changed.
        --updateCount_;
        quietLayout_ = false;
    };
    BeginUpdate();
    quietLayout_ = true;
    // The layout takes the full size of destRect, even where it reaches beyond dest, so that
    // clipping does not change the scale of a fitted page.
    client_ = destRect.size();
    Bitmap32 buffer(client_.width(), client_.height());
    try {
        UpdateTransform();
        // The buffer starts at the corner of destRect, not of area: if destRect begins at column
        // -20, column 0 of dest is buffer column 20. The copy back after painting undoes the same
        // offset.
        CopyPixels(dest, area, buffer, area.topLeft() - destRect.topLeft());
        Paint(buffer, QRegion(QRect(QPoint(0, 0), client_)));
    } catch (...) {
        restore();
        throw;
    }
    // The view is put back before the result is copied out; the buffer is local and does not
    // depend on the layout.
    restore();
    CopyPixels(buffer, area.translated(-destRect.topLeft()), dest, area.topLeft());
}

} // namespace albumen
