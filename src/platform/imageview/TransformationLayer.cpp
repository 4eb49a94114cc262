/*
 * Lets the user move, turn, resize and re-pivot a box over the view. The box is an unscaled size
 * plus a Geometry of position, scale, rotation and pivot fraction; ToLayout and ToLocal convert
 * between its unturned frame and layout coordinates, and LayerTransform leads on to view pixels.
 * BeginDrag takes a snapshot of the geometry, and each MouseMove derives a new one from that
 * snapshot and passes it to Apply, which repaints, updates the base location and notifies.
 * HandleAt decides what a point grabs for hit tests, cursors and presses alike.
 */
#include "platform/imageview/TransformationLayer.h"

#include "platform/imageview/CursorTable.h"
#include "platform/imageview/ImageView.h"
#include "platform/imageview/ViewDrawing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace albumen {

namespace {

// Counter-clockwise on screen, where y grows downwards.
QPointF Rotate(QPointF p, double degrees)
{
    const double a = degrees * std::numbers::pi / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    // With y growing downwards, 90 degrees takes (1, 0) to (0, -1), which is up on screen.
    return {p.x() * c + p.y() * s, -p.x() * s + p.y() * c};
}

double Distance(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// Relies on the four corner handles having consecutive values, from HandleTopLeft to
// HandleBottomRight.
bool IsCorner(int h)
{
    return h >= TransformationLayer::HandleTopLeft && h <= TransformationLayer::HandleBottomRight;
}

} // namespace

TransformationLayer::TransformationLayer(LayerCollection* collection) : PositionedLayer(collection)
{
    // Without this LayerTransform would ignore the view's scale and shift, and the geometry would
    // count as view pixels.
    SetScaled(true);
}

TransformationLayer::~TransformationLayer()
{
    // The base destructor no longer sees these bounds, which take in the turned box and the
    // handles.
    Changed();
}

// -- geometry -----------------------------------------------------------------------------

QPointF TransformationLayer::ToLayout(const Geometry& g, QPointF local) const
{
    const QSizeF s = Scaled(g);
    const QPointF pivot(g.Pivot.x() * s.width(), g.Pivot.y() * s.height());
    // The pivot is a fraction of the scaled size: (0.5, 0.5) on a 100 x 40 box is the local point
    // (50, 20). That point lands on Position + pivot at any rotation, so Position is the top left
    // corner of the box before turning.
    return g.Position + pivot + Rotate(local - pivot, g.Rotation);
}

QPointF TransformationLayer::ToLocal(const Geometry& g, QPointF layout) const
{
    const QSizeF s = Scaled(g);
    const QPointF pivot(g.Pivot.x() * s.width(), g.Pivot.y() * s.height());
    // The exact inverse of ToLayout: take off the translation first, then turn back about the same
    // pivot.
    return pivot + Rotate(layout - g.Position - pivot, -g.Rotation);
}

QPointF TransformationLayer::Pivot() const
{
    // The result is in local scaled units, not a fraction, and still needs ToLayout to become a
    // layout point.
    const QSizeF s = Scaled(Current());
    return {pivot_.x() * s.width(), pivot_.y() * s.height()};
}

std::vector<QPointF> TransformationLayer::LayoutCorners() const
{
    const Geometry g = Current();
    const QSizeF s = Scaled(g);
    // The order is top left, top right, bottom right, bottom left, going round the box. Paint
    // picks edge midpoints by these indexes, and the frame polygon needs neighbours to follow one
    // another.
    return {ToLayout(g, {0, 0}), ToLayout(g, {s.width(), 0}), ToLayout(g, {s.width(), s.height()}),
        ToLayout(g, {0, s.height()})};
}

std::vector<QPointF> TransformationLayer::ViewCorners() const
{
    const ViewTransform t = LayerTransform();
    std::vector<QPointF> corners = LayoutCorners();
    for (QPointF& p : corners)
        p = t.ToView(p);
    return corners;
}

QPointF TransformationLayer::LayoutCentre() const
{
    const Geometry g = Current();
    const QSizeF s = Scaled(g);
    return ToLayout(g, {s.width() / 2, s.height() / 2});
}

void TransformationLayer::SyncLocation()
{
    const QSizeF s = Scaled(Current());
    // The base class gets the box as it would lie unturned, so its location says nothing about
    // rotation; ViewBounds works from the turned corners instead.
    PositionedLayer::SetLocation(
        {position_.x(), position_.y(), position_.x() + s.width(), position_.y() + s.height()});
}

void TransformationLayer::Apply(const Geometry& g)
{
    // Unchanged geometry ends here, so neither a repaint nor OnChange follows from a drag step
    // that changes nothing.
    if (g.Position == position_ && g.Scale == scale_ && g.Rotation == rotation_
        && g.Pivot == pivot_)
        return;
    // Changed is needed on both sides of the assignments: the first call covers the bounds the box
    // leaves, the second those it takes up.
    Changed();
    position_ = g.Position;
    scale_ = g.Scale;
    rotation_ = g.Rotation;
    pivot_ = g.Pivot;
    SyncLocation();
    Changed();
    if (OnChange)
        OnChange(*this);
}

void TransformationLayer::SetOptions(std::uint32_t options)
{
    if (options == options_)
        return;
    options_ = options;
    // One call is enough, because ViewBounds does not depend on the options. OnChange is not
    // raised for them.
    Changed();
}

void TransformationLayer::SetPosition(QPointF position)
{
    Geometry g = Current();
    g.Position = position;
    Apply(g);
}

void TransformationLayer::SetSize(QSizeF size)
{
    if (size == size_)
        return;
    // Apply does not carry the size, so its sequence of repaint, update, sync, repaint and notify
    // is repeated here.
    Changed();
    size_ = size;
    SyncLocation();
    Changed();
    if (OnChange)
        OnChange(*this);
}

void TransformationLayer::SetRotation(double degrees)
{
    Geometry g = Current();
    g.Rotation = degrees;
    Apply(g);
}

void TransformationLayer::SetPivotFraction(QPointF fraction)
{
    Geometry g = Current();
    g.Pivot = fraction;
    Apply(g);
}

void TransformationLayer::SetScale(QPointF scale)
{
    Geometry g = Current();
    g.Scale = scale;
    Apply(g);
}

void TransformationLayer::SetGeometry(QPointF position, QSizeF size, double rotation, QPointF scale)
{
    // Sets everything but the pivot fraction in one step, so OnChange handlers never see a
    // half-updated box. There is no test for equal values: OnChange runs on each call.
    Changed();
    size_ = size;
    position_ = position;
    rotation_ = rotation;
    scale_ = scale;
    SyncLocation();
    Changed();
    if (OnChange)
        OnChange(*this);
}

QRect TransformationLayer::ViewBounds() const
{
    const std::vector<QPointF> corners = ViewCorners();
    // The smallest upright rectangle around the four turned corners; LayoutCorners always supplies
    // four, so the first one can seed the limits.
    double l = corners[0].x(), r = l, t = corners[0].y(), b = t;
    for (const QPointF& p : corners) {
        l = std::min(l, p.x());
        r = std::max(r, p.x());
        t = std::min(t, p.y());
        b = std::max(b, p.y());
    }
    // Room for the handle squares and the pivot or lock picture.
    const int grow = std::max(HandleSize + 2, 18);
    return OuterRect({l, t, r, b}).adjusted(-grow, -grow, grow, grow);
}

// -- hit test and cursors -----------------------------------------------------------------

int TransformationLayer::HandleAt(int x, int y) const
{
    // An empty box has no usable handles, and its corners would all coincide or lie on one line.
    if (size_.isEmpty())
        return HandleNone;
    const ViewTransform t = LayerTransform();
    // Turns local distances into view pixels so that the grab zones keep their size at any zoom:
    // at a scale of 4, a point 2 units from a handle is 8 pixels away. The horizontal scale serves
    // both axes, and 1 replaces a scale of zero.
    const double scale = std::abs(t.ScaleX) > 0 ? std::abs(t.ScaleX) : 1.0;
    const Geometry g = Current();
    const QSizeF s = Scaled(g);
    // Distances are measured in view pixels in the box's own (unrotated) frame.
    const QPointF local = ToLocal(g, t.ToBitmap(QPointF(x, y)));
    const auto viewDistance = [&](QPointF p) { return Distance(local, p) * scale; };
    const double w = s.width(), h = s.height();
    const QPointF pivot(g.Pivot.x() * w, g.Pivot.y() * h);
    const double hit = HandleHitDistance;

    // The pivot is tested first, so it can still be grabbed when it lies on a corner, on an edge
    // or inside the box.
    if ((options_ & BandOption::MovablePivot) && viewDistance(pivot) <= hit)
        return HandlePivot;
    // Corners must come before the edges, whose grab strips run right up to them.
    if (options_ & BandOption::ResizeCorners) {
        if (viewDistance({0, 0}) <= hit)
            return HandleTopLeft;
        if (viewDistance({w, 0}) <= hit)
            return HandleTopRight;
        if (viewDistance({0, h}) <= hit)
            return HandleBottomLeft;
        if (viewDistance({w, h}) <= hit)
            return HandleBottomRight;
    }
    const bool atHandles = options_ & BandOption::ResizeAtHandlesOnly;
    const double u = local.x(), v = local.y();
    const bool alongX = u >= 0 && u <= w, alongY = v >= 0 && v <= h;
    if (options_ & BandOption::ResizeLeftRight) {
        // With ResizeAtHandlesOnly just the surroundings of the edge's midpoint count; otherwise
        // the whole edge can be grabbed, from either side but not past its ends.
        if (atHandles ? viewDistance({0, h / 2}) <= hit : (std::abs(u) * scale <= hit && alongY))
            return HandleLeft;
        if (atHandles ? viewDistance({w, h / 2}) <= hit
                      : (std::abs(u - w) * scale <= hit && alongY))
            return HandleRight;
    }
    if (options_ & BandOption::ResizeTopBottom) {
        if (atHandles ? viewDistance({w / 2, 0}) <= hit : (std::abs(v) * scale <= hit && alongX))
            return HandleTop;
        if (atHandles ? viewDistance({w / 2, h}) <= hit
                      : (std::abs(v - h) * scale <= hit && alongX))
            return HandleBottom;
    }
    // Reported even when the Move option is off; MouseMove and CursorFor check that option
    // themselves.
    if (alongX && alongY)
        return HandleInside;
    if (options_ & BandOption::Rotate) {
        // Without RotateNearHandles every remaining point outside the box starts a rotation, so
        // HitTest then succeeds all over the view.
        if (!(options_ & BandOption::RotateNearHandles))
            return HandleRotation;
        // The points of the handles the band shows (its corners when it shows none).
        std::vector<QPointF> points;
        const bool corners = options_ & BandOption::DrawCornerHandles;
        const bool sides = options_ & BandOption::DrawLeftRightHandles;
        const bool ends = options_ & BandOption::DrawTopBottomHandles;
        if (corners || !(sides || ends))
            points.insert(points.end(), {{0, 0}, {w, 0}, {w, h}, {0, h}});
        if (sides)
            points.insert(points.end(), {{0, h / 2}, {w, h / 2}});
        if (ends)
            points.insert(points.end(), {{w / 2, 0}, {w / 2, h}});
        for (const QPointF& p : points)
            if (viewDistance(p) <= RotationZone)
                return HandleRotation;
    }
    return HandleNone;
}

int TransformationLayer::CursorFor(int handle) const
{
    switch (handle) {
    case HandleInside:
        return (options_ & BandOption::Move) ? CursorId::SizeAll : CursorId::Default;
    case HandlePivot:
        return CursorId::HandPoint;
    case HandleRotation:
        return CursorId::Cross;
    case HandleNone:
        return CursorId::Default;
    default:
        break;
    }
    // Sizing cursors follow the handle's direction on screen, box rotation included.
    static const QPointF directions[]
        = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    // The table follows the handle values from HandleLeft on: left, right, top, bottom, then the
    // four corners. Reordering those values means reordering the table.
    const QPointF d = Rotate(directions[handle - HandleLeft], rotation_);
    double angle = std::atan2(d.y(), d.x()) * 180.0 / std::numbers::pi;
    // Opposite directions share a cursor, hence the remainder by 180; the 360 keeps the value
    // positive and the 22.5 centres each 45-degree sector on its direction. The top handle of an
    // unturned box has angle -90, which becomes 292.5, then 112.5, and so index 2, SizeNS.
    angle = std::fmod(angle + 360.0 + 22.5, 180.0);
    static const int cursors[]
        = {CursorId::SizeWE, CursorId::SizeNWSE, CursorId::SizeNS, CursorId::SizeNESW};
    return cursors[std::clamp(int(angle / 45.0), 0, 3)];
}

bool TransformationLayer::HitTest(int x, int y)
{
    const int handle = HandleAt(x, y);
    // Only a miss resets the cursor here; over the box, MouseMove picks it by handle.
    if (handle == HandleNone)
        SetCursor(CursorId::Default);
    return handle != HandleNone;
}

// -- dragging -----------------------------------------------------------------------------

void TransformationLayer::BeginDrag(int handle, int x, int y)
{
    dragHandle_ = handle;
    start_ = Current();
    startMouse_ = QPointF(x, y);
    // With MoveThreshold set, a move stays pending until the pointer has travelled far enough; the
    // other handles do not look at this flag.
    moveStarted_ = !(options_ & BandOption::MoveThreshold);
}

void TransformationLayer::EndDrag()
{
    // Nothing is committed or rolled back, since each step of the drag has already been applied.
    dragHandle_ = HandleNone;
    moveStarted_ = false;
}

void TransformationLayer::MouseDown(MouseButton button, ShiftState, int x, int y)
{
    if (button != MouseButton::Left)
        return;
    BeginDrag(HandleAt(x, y), x, y);
}

void TransformationLayer::MouseUp(MouseButton, ShiftState, int, int)
{
    EndDrag();
}

void TransformationLayer::MouseMove(ShiftState shift, int x, int y)
{
    if (dragHandle_ == HandleNone) {
        SetCursor(CursorFor(HandleAt(x, y)));
        return;
    }
    const ViewTransform t = LayerTransform();
    const QPointF layout = t.ToBitmap(QPointF(x, y));
    // The press point is kept in view pixels and converted with the same transform as the current
    // point, so their difference is pure pointer travel in layout units.
    const QPointF startLayout = t.ToBitmap(startMouse_);
    const bool snap = (options_ & BandOption::SnapToGrid) && SnapHook;

    switch (dragHandle_) {
    case HandleInside: {
        if (!(options_ & BandOption::Move))
            return;
        if (!moveStarted_) {
            // The larger of the two axis distances counts. Once it reaches the threshold, the
            // whole travel since the press is applied, including the part held back so far.
            if (std::max(std::abs(x - startMouse_.x()), std::abs(y - startMouse_.y()))
                < MoveThresholdPixels)
                return;
            moveStarted_ = true;
        }
        Geometry g = start_;
        g.Position = start_.Position + (layout - startLayout);
        if (snap)
            g.Position = SnapHook(g.Position);
        Apply(g);
        break;
    }
    case HandleRotation: {
        if (!(options_ & BandOption::Rotate))
            return;
        const QSizeF s = Scaled(start_);
        const QPointF pivot
            = ToLayout(start_, {start_.Pivot.x() * s.width(), start_.Pivot.y() * s.height()});
        // Both angles are taken about the start pivot. A pointer going from the right of it (0) to
        // straight above it (-90) adds 90 degrees to the rotation.
        const double a0 = std::atan2(startLayout.y() - pivot.y(), startLayout.x() - pivot.x());
        const double a1 = std::atan2(layout.y() - pivot.y(), layout.x() - pivot.x());
        // Screen angles grow clockwise; the box's rotation grows counter-clockwise.
        double rotation = start_.Rotation - (a1 - a0) * 180.0 / std::numbers::pi;
        rotation = std::fmod(rotation, 360.0);
        double step = 0;
        // Ctrl takes precedence over the snap option. The resulting angle is rounded, not the
        // change: a start of 10 dragged by 12 gives 22, which a step of 15 turns into 15.
        if (shift & Shift::Ctrl)
            step = 15;
        else if ((options_ & BandOption::SnapRotation) && RotationSnap > 0)
            step = RotationSnap;
        if (step > 0)
            rotation = std::nearbyint(rotation / step) * step;
        Geometry g = start_;
        g.Rotation = rotation;
        Apply(g);
        break;
    }
    case HandlePivot: {
        if (!(options_ & BandOption::MovablePivot))
            return;
        const QSizeF s = Scaled(start_);
        // The local point is divided by this size below, so an empty box cannot take a new pivot.
        if (s.isEmpty())
            return;
        const QPointF local = ToLocal(start_, layout);
        Geometry g = start_;
        g.Pivot = QPointF(local.x() / s.width(), local.y() / s.height());
        // Keep the box where it is: only the centre of turning moves.
        const QPointF oldPivot(start_.Pivot.x() * s.width(), start_.Pivot.y() * s.height());
        const QPointF d = oldPivot - local;
        // Solves ToLayout for the position that leaves every box point in place under the new
        // pivot. With d = (10, 0) and a rotation of 90, the turned d is (0, -10), so Position
        // moves by (10, 10); at rotation 0 the terms cancel.
        g.Position = start_.Position + d - Rotate(d, start_.Rotation);
        Apply(g);
        break;
    }
    default:
        // The pointer is snapped only for an unturned box, whose edges run along the layout axes,
        // so that a snapped coordinate is also an edge coordinate.
        DragResize(snap && rotation_ == 0 ? SnapHook(layout) : layout, shift);
        break;
    }
}

void TransformationLayer::DragResize(QPointF layout, ShiftState shift)
{
    const int h = dragHandle_;
    if (IsCorner(h)                                 ? !(options_ & BandOption::ResizeCorners)
            : (h == HandleLeft || h == HandleRight) ? !(options_ & BandOption::ResizeLeftRight)
                                                    : !(options_ & BandOption::ResizeTopBottom))
        return;
    // The new scale is found by dividing by the unscaled size, so both sides must be positive.
    if (size_.width() <= 0 || size_.height() <= 0)
        return;
    const QSizeF s0 = Scaled(start_);
    const double w0 = s0.width(), h0 = s0.height();
    const bool movesLeft = h == HandleLeft || h == HandleTopLeft || h == HandleBottomLeft;
    const bool movesRight = h == HandleRight || h == HandleTopRight || h == HandleBottomRight;
    const bool movesTop = h == HandleTop || h == HandleTopLeft || h == HandleTopRight;
    const bool movesBottom = h == HandleBottom || h == HandleBottomLeft || h == HandleBottomRight;
    const bool fromCentre = (options_ & BandOption::ResizeFromCentre) || (shift & Shift::Ctrl);
    const bool keepAspect
        = IsCorner(h) && ((options_ & BandOption::KeepAspect) || (shift & Shift::Alt));

    // In the start box's own frame the dragged edges are upright at any rotation, so width and
    // height can be read straight from x and y.
    const QPointF p = ToLocal(start_, layout);
    double w = w0, hh = h0;
    // A box 100 wide with its right edge dragged to local x = 130 becomes 130 wide, or 2 * (130 -
    // 50) = 160 when it grows from the centre.
    if (movesRight)
        w = fromCentre ? 2 * (p.x() - w0 / 2) : p.x();
    if (movesLeft)
        w = fromCentre ? 2 * (w0 / 2 - p.x()) : w0 - p.x();
    if (movesBottom)
        hh = fromCentre ? 2 * (p.y() - h0 / 2) : p.y();
    if (movesTop)
        hh = fromCentre ? 2 * (h0 / 2 - p.y()) : h0 - p.y();

    QPointF scale(w / size_.width(), hh / size_.height());
    const auto limit = [&](double v, int axis) {
        const double lo = axis == 0 ? ScaleMin.x() : ScaleMin.y(),
                     hi = axis == 0 ? ScaleMax.x() : ScaleMax.y();
        // The floor of 1e-6 keeps the scale positive, so dragging past the opposite edge cannot
        // flip the box. The upper limit is raised to the lower one if need be, because std::clamp
        // requires them in order.
        return std::clamp(v, std::max(lo, 1e-6), std::max(hi, std::max(lo, 1e-6)));
    };
    if (keepAspect) {
        // One factor for both sides: the side that moved more relative to its length leads.
        double k = std::max(w / w0, hh / h0);
        // Dividing by the start scale turns the scale limits into limits on the common factor: a
        // minimum of 0.5 with a start scale of 2 allows k down to 0.25. The stricter axis decides,
        // and the maximum, applied last, wins a conflict.
        k = std::max(k, std::max(ScaleMin.x() / start_.Scale.x(), ScaleMin.y() / start_.Scale.y()));
        k = std::min(k, std::min(ScaleMax.x() / start_.Scale.x(), ScaleMax.y() / start_.Scale.y()));
        scale = QPointF(start_.Scale.x() * k, start_.Scale.y() * k);
    } else {
        scale = QPointF(limit(scale.x(), 0), limit(scale.y(), 1));
    }

    Geometry g = start_;
    g.Scale = scale;
    // Measured after limiting, so the fixed point holds even when the pointer runs on beyond the
    // allowed size.
    const QSizeF s1 = Scaled(g);
    // The fixed point: the centre, or the opposite edge or corner, stays where it was.
    // A moving low edge (left, top) keeps the high edge; anything else keeps the low edge.
    const auto anchor = [&](bool lowMoves, double old, double now, double& before, double& after) {
        if (fromCentre) {
            before = old / 2;
            after = now / 2;
        } else if (lowMoves) {
            before = old;
            after = now;
        } else {
            before = 0;
            after = 0;
        }
    };
    double ax0, ax1, ay0, ay1;
    anchor(movesLeft, w0, s1.width(), ax0, ax1);
    anchor(movesTop, h0, s1.height(), ay0, ay1);
    const QPointF fixedLayout = ToLayout(start_, {ax0, ay0});
    const QPointF pivot1(g.Pivot.x() * s1.width(), g.Pivot.y() * s1.height());
    // ToLayout solved for the position, with the pivot recomputed because it is a fraction of the
    // new size. An unturned box at x = 10 shrunk from 100 to 80 by its left edge has its fixed
    // edge at 110, so its new x is 30.
    g.Position = fixedLayout - pivot1 - Rotate(QPointF(ax1, ay1) - pivot1, g.Rotation);
    Apply(g);
}

// -- painting -----------------------------------------------------------------------------

void TransformationLayer::DrawImage(
    Bitmap32& buffer, int cursorId, QPointF at, const QRect& clip) const
{
    const QImage image = CursorTable::Image(cursorId);
    // Rounding down also holds for negative coordinates, where a plain cast would pull -0.5 to 0.
    const QPoint c(int(std::floor(at.x())), int(std::floor(at.y())));
    if (image.isNull()) {
        // No picture registered: a small ring with a cross, or a ring with a bar for the lock.
        const Color32 ink = Color32Black;
        for (int i = -5; i <= 5; ++i) {
            ViewDrawing::FillRect(buffer, QRect(c.x() + i, c.y(), 1, 1), ink, clip);
            if (cursorId != LockCursor)
                ViewDrawing::FillRect(buffer, QRect(c.x(), c.y() + i, 1, 1), ink, clip);
        }
        ViewDrawing::FrameRect(buffer, QRect(c.x() - 3, c.y() - 3, 7, 7), ink, clip);
        return;
    }
    Bitmap32 picture(image);
    picture.setDrawMode(DrawMode::Blend);
    picture.drawTo(buffer, QRect(c - QPoint(image.width() / 2, image.height() / 2), image.size()),
        picture.boundsRect(), clip);
}

void TransformationLayer::Paint(Bitmap32& buffer)
{
    // Hidden suppresses the drawing only; HandleAt does not look at it, so the box can still be
    // grabbed.
    if ((options_ & BandOption::Hidden) || size_.isEmpty())
        return;
    const ImageView* view = View();
    const QRect clip
        = view && !view->PaintRect().isEmpty() ? view->PaintRect() : buffer.boundsRect();
    const std::vector<QPointF> corners = ViewCorners();
    if (options_ & BandOption::DrawFrame) {
        ViewDrawing::Stipple dots{{Color32Black, Color32White}, 1.0, 0};
        ViewDrawing::StipplePolygon(buffer, corners, dots, clip);
    }
    const auto mid = [](QPointF a, QPointF b) { return (a + b) / 2; };
    std::vector<QPointF> handles;
    if (options_ & BandOption::DrawCornerHandles)
        handles.insert(handles.end(), corners.begin(), corners.end());
    if (options_ & BandOption::DrawLeftRightHandles) {
        // Corners 0 and 3 end the left edge and 1 and 2 the right; averaging turned corners keeps
        // the handles on the turned edges.
        handles.push_back(mid(corners[0], corners[3]));
        handles.push_back(mid(corners[1], corners[2]));
    }
    if (options_ & BandOption::DrawTopBottomHandles) {
        handles.push_back(mid(corners[0], corners[1]));
        handles.push_back(mid(corners[3], corners[2]));
    }
    for (const QPointF& p : handles) {
        const QPoint c(int(std::floor(p.x())), int(std::floor(p.y())));
        // The handles follow the turned box but stay upright themselves, with sides of 2 *
        // HandleSize + 1 pixels at any zoom.
        const QRect square(c - QPoint(HandleSize, HandleSize), c + QPoint(HandleSize, HandleSize));
        ViewDrawing::FillRect(buffer, square, HandleFill, clip);
        ViewDrawing::FrameRect(buffer, square, HandleOutline, clip);
        if (options_ & BandOption::CrossedHandles) {
            ViewDrawing::Line(buffer, square.topLeft(), square.bottomRight(), HandleOutline, clip);
            ViewDrawing::Line(buffer, square.topRight(), square.bottomLeft(), HandleOutline, clip);
        }
    }
    const QPointF pivotView = LayerTransform().ToView(ToLayout(Current(), Pivot()));
    // The lock picture takes the place of the pivot picture when both options are set.
    if (options_ & BandOption::LockImage)
        DrawImage(buffer, LockCursor, pivotView, clip);
    else if (options_ & BandOption::PivotImage)
        DrawImage(buffer, PivotCursor, pivotView, clip);
}

} // namespace albumen
