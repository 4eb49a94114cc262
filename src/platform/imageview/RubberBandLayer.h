#pragma once

#include "platform/imageview/PositionedLayer.h"

#include <functional>

namespace albumen {

// An axis-aligned rubber band with handles: its location (bitmap coordinates when
// scaled) is moved by dragging inside and resized from its sides and corners.
class RubberBandLayer : public PositionedLayer {
public:
    enum class DragState {
        None,
        Move,
        Left,
        Right,
        Top,
        Bottom,
        TopLeft,
        TopRight,
        BottomLeft,
        BottomRight
    };

    // Which handles the band offers and draws.
    enum HandleFlag : unsigned {
        HandleCentre = 1,
        HandleSides = 2,
        HandleCorners = 4,
        HandleFrame = 8
    };

    explicit RubberBandLayer(LayerCollection* collection);
    ~RubberBandLayer() override;

    unsigned Handles = HandleCentre | HandleSides | HandleCorners | HandleFrame;
    int HandleSize = 3; // half the side of a handle square, in view pixels
    double MinWidth = 10, MinHeight = 10; // in location units
    bool Proportional = false; // corner drags keep the width-to-height ratio
    Color32 HandleFill = Color32White;
    Color32 HandleOutline = Color32Black;

    DragState CurrentDrag() const { return drag_; }
    // The drag state a press at a view point would start.
    DragState DragStateAt(int x, int y) const;

    bool HitTest(int x, int y) override;
    void MouseDown(MouseButton button, ShiftState shift, int x, int y) override;
    void MouseMove(ShiftState shift, int x, int y) override;
    void MouseUp(MouseButton button, ShiftState shift, int x, int y) override;
    void Paint(Bitmap32& buffer) override;
    QRect ViewBounds() const override;

protected:
    // Called on every drag step with the location before and the one proposed; may
    // change the proposal (constraints of the owner).
    virtual void DoResizing(
        const FloatRect& oldLocation, FloatRect& newLocation, DragState state, ShiftState shift);
    // Draws a handle square centred on a view point.
    void PaintHandle(Bitmap32& buffer, int x, int y, const QRect& clip) const;

private:
    DragState drag_ = DragState::None;
    FloatRect startLocation_;
    QPointF startMouse_;
};

} // namespace albumen
