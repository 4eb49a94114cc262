#pragma once

#include "platform/imageview/PositionedLayer.h"

#include <QPointF>
#include <QSizeF>
#include <functional>
#include <vector>

namespace albumen {

// The option bits of a transformation band.
namespace BandOption {
constexpr std::uint32_t MovablePivot = 0x1;
constexpr std::uint32_t ResizeCorners = 0x2;
constexpr std::uint32_t ResizeLeftRight = 0x4;
constexpr std::uint32_t ResizeTopBottom = 0x8;
constexpr std::uint32_t Move = 0x10;
constexpr std::uint32_t Rotate = 0x20;
constexpr std::uint32_t DrawFrame = 0x100;
constexpr std::uint32_t DrawCornerHandles = 0x200;
constexpr std::uint32_t DrawLeftRightHandles = 0x400;
constexpr std::uint32_t DrawTopBottomHandles = 0x800;
constexpr std::uint32_t RotateNearHandles
    = 0x1000; // rotation only within the rotation zone of a handle point
constexpr std::uint32_t ResizeAtHandlesOnly = 0x2000; // edges resize only at their handle squares
constexpr std::uint32_t SnapToGrid = 0x4000; // moves and resizes go through SnapHook
constexpr std::uint32_t SnapRotation = 0x8000; // rotation snaps to RotationSnap degrees
constexpr std::uint32_t PivotImage = 0x10000; // the pivot is drawn with cursor PivotCursor
constexpr std::uint32_t KeepAspect = 0x20000; // corner drags keep the aspect ratio
constexpr std::uint32_t ResizeFromCentre = 0x40000; // resizing scales about the centre
constexpr std::uint32_t Hidden = 0x80000; // the band is not drawn
constexpr std::uint32_t LockImage = 0x100000; // the pivot is drawn with cursor LockCursor
constexpr std::uint32_t MoveThreshold = 0x200000; // a move starts after MoveThresholdPixels
constexpr std::uint32_t CrossedHandles = 0x400000; // handle squares are drawn crossed
} // namespace BandOption

// A transformation band: a box of a base size, scaled, rotated about a pivot, that
// the user moves, resizes from each handle (keeping the aspect or about the centre
// on request) and rotates; what it offers and draws follows its option bits. The
// geometry is in layout (bitmap) coordinates: the unrotated box spans Position to
// Position + Size x Scale, and turns by Rotation degrees (positive counter-clockwise
// on screen) about Position + Pivot.
class TransformationLayer : public PositionedLayer {
public:
    // The codes of HandleAt.
    enum Handle {
        HandleNone = 0,
        HandleInside = 1,
        HandleLeft = 2,
        HandleRight = 3,
        HandleTop = 4,
        HandleBottom = 5,
        HandleTopLeft = 6,
        HandleTopRight = 7,
        HandleBottomLeft = 8,
        HandleBottomRight = 9,
        HandlePivot = 14,
        HandleRotation = 15,
    };

    explicit TransformationLayer(LayerCollection* collection);
    ~TransformationLayer() override;

    std::uint32_t Options() const { return options_; }
    void SetOptions(std::uint32_t options);

    QPointF Position() const { return position_; }
    void SetPosition(QPointF position);
    QSizeF Size() const { return size_; }
    void SetSize(QSizeF size);
    double Rotation() const { return rotation_; }
    void SetRotation(double degrees);
    // Pivot as a fraction of the scaled box (0.5, 0.5 is the middle).
    QPointF PivotFraction() const { return pivot_; }
    void SetPivotFraction(QPointF fraction);
    // Pivot relative to Position, in layout units.
    QPointF Pivot() const;
    QPointF Scale() const { return scale_; }
    void SetScale(QPointF scale);
    QPointF ScaleMin{0.0001, 0.0001};
    QPointF ScaleMax{1e9, 1e9};
    // The box takes a new geometry at once (one repaint, one change report).
    void SetGeometry(QPointF position, QSizeF size, double rotation, QPointF scale);

    int HandleSize = 4; // half the side of a handle square, view pixels
    int HandleHitDistance = 5; // view pixels
    int RotationZone = 14; // view pixels around each handle point
    int MoveThresholdPixels = 4;
    double RotationSnap = 5.0; // degrees, with BandOption::SnapRotation
    Color32 HandleFill = Color32White;
    Color32 HandleOutline = Color32Black;
    int PivotCursor = 415;
    int LockCursor = 419;

    // Snaps a layout point to the grid (BandOption::SnapToGrid); none leaves points as they are.
    std::function<QPointF(QPointF)> SnapHook;
    // After every change of the geometry.
    std::function<void(TransformationLayer&)> OnChange;

    // The handle under a view point.
    int HandleAt(int x, int y) const;
    // The handle being dragged (HandleNone when no drag runs).
    int DragHandle() const { return dragHandle_; }
    bool IsDragging() const { return dragHandle_ != HandleNone; }

    // Corners top-left, top-right, bottom-right, bottom-left in layout and in view coordinates.
    std::vector<QPointF> LayoutCorners() const;
    std::vector<QPointF> ViewCorners() const;
    QPointF LayoutCentre() const;

    bool HitTest(int x, int y) override;
    void MouseDown(MouseButton button, ShiftState shift, int x, int y) override;
    void MouseMove(ShiftState shift, int x, int y) override;
    void MouseUp(MouseButton button, ShiftState shift, int x, int y) override;
    void Paint(Bitmap32& buffer) override;
    QRect ViewBounds() const override;

protected:
    // Starts and ends a drag (the drag a press or release begins or finishes).
    void BeginDrag(int handle, int x, int y);
    void EndDrag();
    int CursorFor(int handle) const;

private:
    struct Geometry {
        QPointF Position;
        QPointF Scale;
        double Rotation = 0;
        QPointF Pivot; // fraction
    };
    QPointF ToLayout(const Geometry& g, QPointF local) const;
    QPointF ToLocal(const Geometry& g, QPointF layout) const;
    QSizeF Scaled(const Geometry& g) const
    {
        return {size_.width() * g.Scale.x(), size_.height() * g.Scale.y()};
    }
    Geometry Current() const { return {position_, scale_, rotation_, pivot_}; }
    void Apply(const Geometry& g);
    void DragResize(QPointF layout, ShiftState shift);
    void DrawImage(Bitmap32& buffer, int cursorId, QPointF at, const QRect& clip) const;
    void SyncLocation();

    std::uint32_t options_ = 0x213F3E;
    QPointF position_;
    QSizeF size_{0, 0};
    double rotation_ = 0;
    QPointF pivot_{0.5, 0.5};
    QPointF scale_{1, 1};

    int dragHandle_ = HandleNone;
    Geometry start_;
    QPointF startMouse_;
    bool moveStarted_ = false;
};

} // namespace albumen
