/*
 * Turns mouse input into moves and resizes of a rectangle and paints its frame and handles.
 * DragStateAt is the one classification of a view point: HitTest, the press and the hover cursor
 * all go by it. A left press stores the drag state, the location and the mouse point, and each
 * move computes a fresh rectangle from those stored values, lets DoResizing alter it and hands it
 * to SetLocation. A release clears the state, after which moves only choose a cursor.
 */
#include "platform/imageview/RubberBandLayer.h"

#include "platform/imageview/ImageView.h"
#include "platform/imageview/ViewDrawing.h"

#include <cmath>

namespace albumen {

RubberBandLayer::RubberBandLayer(LayerCollection* collection) : PositionedLayer(collection)
{
    SetLayerOptions(LayerOptions() | LayerOption::MouseEvents);
}

RubberBandLayer::~RubberBandLayer()
{
    // The base destructor no longer sees these bounds, which take in the handles.
    Changed();
}

QRect RubberBandLayer::ViewBounds() const
{
    // A handle square reaches HandleSize pixels beyond the edge, so the bounds must grow by more
    // than that or parts of the handles would be left behind on a repaint. A HandleSize of 3 gives
    // 5.
    const int grow = HandleSize + 2;
    return OuterRect(GetAdjustedLocation()).adjusted(-grow, -grow, grow, grow);
}

RubberBandLayer::DragState RubberBandLayer::DragStateAt(int x, int y) const
{
    const FloatRect r = GetAdjustedLocation();
    // With a HandleSize of 3 the reach is 4, so an edge at x = 100 is caught from 96 to 104.
    const double reach = HandleSize + 1;
    const auto near = [reach](double a, double b) { return std::abs(a - b) <= reach; };
    const bool left = near(x, r.Left), right = near(x, r.Right), top = near(y, r.Top),
               bottom = near(y, r.Bottom);
    const bool insideX = x > r.Left - reach && x < r.Right + reach;
    const bool insideY = y > r.Top - reach && y < r.Bottom + reach;
    // Corners go first because a point near a corner is also near two sides and would otherwise
    // start a one-sided resize.
    if (Handles & HandleCorners) {
        if (left && top)
            return DragState::TopLeft;
        if (right && top)
            return DragState::TopRight;
        if (left && bottom)
            return DragState::BottomLeft;
        if (right && bottom)
            return DragState::BottomRight;
    }
    if (Handles & HandleSides) {
        if (left && insideY)
            return DragState::Left;
        if (right && insideY)
            return DragState::Right;
        if (top && insideX)
            return DragState::Top;
        if (bottom && insideX)
            return DragState::Bottom;
    }
    if ((Handles & HandleCentre) && x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom)
        return DragState::Move;
    return DragState::None;
}

bool RubberBandLayer::HitTest(int x, int y)
{
    return DragStateAt(x, y) != DragState::None;
}

void RubberBandLayer::MouseDown(MouseButton button, ShiftState, int x, int y)
{
    if (button != MouseButton::Left)
        return;
    // A press that hits nothing stores None, so the moves that follow still count as hovering.
    drag_ = DragStateAt(x, y);
    startLocation_ = Location();
    startMouse_ = QPointF(x, y);
}

void RubberBandLayer::MouseMove(ShiftState shift, int x, int y)
{
    // Indexed by the numeric value of DragState, so the entries must stay in the order of that
    // enum.
    static constexpr int cursors[] = {CursorId::Default, CursorId::SizeAll, CursorId::SizeWE,
        CursorId::SizeWE, CursorId::SizeNS, CursorId::SizeNS, CursorId::SizeNWSE,
        CursorId::SizeNESW, CursorId::SizeNESW, CursorId::SizeNWSE};
    if (drag_ == DragState::None) {
        SetCursor(cursors[int(DragStateAt(x, y))]);
        return;
    }
    const ViewTransform t = LayerTransform();
    // Mouse travel is in view pixels and the location may be in bitmap units: at a scale of 2, a
    // travel of 10 pixels moves an edge by 5.
    const double dx = (x - startMouse_.x()) / t.ScaleX, dy = (y - startMouse_.y()) / t.ScaleY;
    // Working from the location at the press, not the last one, keeps rounding and limits from
    // adding up over the steps.
    const FloatRect o = startLocation_;
    FloatRect n = o;
    switch (drag_) {
    case DragState::None:
        break;
    case DragState::Move:
        n = {o.Left + dx, o.Top + dy, o.Right + dx, o.Bottom + dy};
        break;
    case DragState::Left:
        // The dragged edge stops short of the fixed one: with Right at 50 and MinWidth 10, Left
        // gets no further than 40.
        n.Left = std::min(o.Left + dx, o.Right - MinWidth);
        break;
    case DragState::Right:
        n.Right = std::max(o.Right + dx, o.Left + MinWidth);
        break;
    case DragState::Top:
        n.Top = std::min(o.Top + dy, o.Bottom - MinHeight);
        break;
    case DragState::Bottom:
        n.Bottom = std::max(o.Bottom + dy, o.Top + MinHeight);
        break;
    case DragState::TopLeft:
        n.Left = std::min(o.Left + dx, o.Right - MinWidth);
        n.Top = std::min(o.Top + dy, o.Bottom - MinHeight);
        break;
    case DragState::TopRight:
        n.Right = std::max(o.Right + dx, o.Left + MinWidth);
        n.Top = std::min(o.Top + dy, o.Bottom - MinHeight);
        break;
    case DragState::BottomLeft:
        n.Left = std::min(o.Left + dx, o.Right - MinWidth);
        n.Bottom = std::max(o.Bottom + dy, o.Top + MinHeight);
        break;
    case DragState::BottomRight:
        n.Right = std::max(o.Right + dx, o.Left + MinWidth);
        n.Bottom = std::max(o.Bottom + dy, o.Top + MinHeight);
        break;
    }
    const bool corner = drag_ == DragState::TopLeft || drag_ == DragState::TopRight
        || drag_ == DragState::BottomLeft || drag_ == DragState::BottomRight;
    if (Proportional && corner && o.Height() > 0) {
        // The width leads; the height follows the old ratio, anchored at the fixed corner.
        const double ratio = o.Width() / o.Height();
        double w = n.Width(), h = n.Height();
        // The width only ever grows here, so MinWidth still holds. From 40 x 20 the ratio is 2: a
        // proposed width of 12 would give a height of 6, so with MinHeight 10 the result is 20 x
        // 10.
        if (w / ratio < MinHeight)
            w = MinHeight * ratio;
        h = w / ratio;
        if (drag_ == DragState::TopLeft || drag_ == DragState::BottomLeft)
            n.Left = o.Right - w;
        else
            n.Right = o.Left + w;
        if (drag_ == DragState::TopLeft || drag_ == DragState::TopRight)
            n.Top = o.Bottom - h;
        else
            n.Bottom = o.Top + h;
    }
    // The hook runs after the minimum sizes and the ratio were applied, and its result is not
    // checked again, so an override has the last word.
    DoResizing(Location(), n, drag_, shift);
    SetLocation(n);
}

void RubberBandLayer::MouseUp(MouseButton, ShiftState, int, int)
{
    drag_ = DragState::None;
}

void RubberBandLayer::DoResizing(const FloatRect&, FloatRect&, DragState, ShiftState)
{
}

void RubberBandLayer::PaintHandle(Bitmap32& buffer, int x, int y, const QRect& clip) const
{
    // Both corner points belong to the QRect, so a side is 2 * HandleSize + 1 pixels and the
    // centre falls on a pixel.
    const QRect square(
        QPoint(x - HandleSize, y - HandleSize), QPoint(x + HandleSize, y + HandleSize));
    ViewDrawing::FillRect(buffer, square, HandleFill, clip);
    ViewDrawing::FrameRect(buffer, square, HandleOutline, clip);
}

void RubberBandLayer::Paint(Bitmap32& buffer)
{
    const ImageView* view = View();
    const QRect clip
        = view && !view->PaintRect().isEmpty() ? view->PaintRect() : buffer.boundsRect();
    const QRect r = RoundedRect(GetAdjustedLocation());
    if (Handles & HandleFrame) {
        ViewDrawing::Stipple stipple{
            {Color32White, Color32White, Color32Black, Color32Black}, 1.0, 0};
        ViewDrawing::StippleRect(buffer, r, stipple, clip);
    }
    // QRect's right and bottom are the last pixels inside, hence the + 1: edges 10 and 19 give a
    // middle of 15.
    const int cx = (r.left() + r.right() + 1) / 2, cy = (r.top() + r.bottom() + 1) / 2;
    if (Handles & HandleCorners) {
        PaintHandle(buffer, r.left(), r.top(), clip);
        PaintHandle(buffer, r.right(), r.top(), clip);
        PaintHandle(buffer, r.right(), r.bottom(), clip);
        PaintHandle(buffer, r.left(), r.bottom(), clip);
    }
    if (Handles & HandleSides) {
        PaintHandle(buffer, cx, r.top(), clip);
        PaintHandle(buffer, cx, r.bottom(), clip);
        PaintHandle(buffer, r.left(), cy, clip);
        PaintHandle(buffer, r.right(), cy, clip);
    }
}

} // namespace albumen
