#pragma once

#include "platform/imageview/ToolLayer.h"
#include "platform/imageview/ZoomStepTable.h"

#include <QPoint>
#include <cstdint>
#include <vector>

namespace albumen {

// The zoom tool: a click zooms in or out by one step of the zoom table, a dragged
// rectangle zooms so that it fills the view, and the cursor tells whether a further
// step is possible. The layer only computes the new zoom and the point to keep in
// place (BitmapCentre shown at ViewAnchor) and fires OnZoom; the owner applies it.
class TZoomLayer : public TToolLayer {
public:
    // Cursor numbers registered at start-up.
    static constexpr int CursorZoomIn = 315;
    static constexpr int CursorZoomOut = 316;
    static constexpr int CursorNoZoom = 317;
    static constexpr int Unset = -2147483647;

    explicit TZoomLayer(LayerCollection* collection);

    // 0: left click or drag zooms in, Ctrl with a left click zooms out; 1: as 0, and
    // the right button also zooms out; 2: only zooms in; 3: every left click zooms out.
    std::uint8_t ZoomMode = 0;

    float Zoom() const { return zoom_; }
    float StepIndex() const { return stepIndex_; }
    const std::vector<float>& ZoomSteps() const { return steps_.Steps(); }
    // After OnZoom: show BitmapCentre at ViewAnchor; ViewAnchor.x() is -1 when the
    // zoom came without a point to keep (SetZoom, ZoomToFit).
    QPoint ViewAnchor() const { return viewAnchor_; }
    QPoint BitmapCentre() const { return bitmapCentre_; }
    QPoint DragStart() const { return dragStart_; }
    bool Dragging() const { return dragging_; }

    void SetZoom(float percent);
    enum class Direction { Out, In };
    bool CanZoom(Direction direction) const;
    void ZoomToFit(int margin);
    void SetZoomSteps(std::vector<float> steps);
    void UpdateCursor(ShiftState shift) override;

    void MouseDown(MouseButton button, ShiftState shift, int x, int y) override;
    void MouseMove(ShiftState shift, int x, int y) override;
    void MouseUp(MouseButton button, ShiftState shift, int x, int y) override;
    void Paint(Bitmap32& buffer) override;

private:
    void ApplyZoom(float percent);
    void StepAt(int stepIndex, int x, int y);

    ZoomStepTable steps_;
    float zoom_ = 100;
    float stepIndex_ = 2;
    QPoint viewAnchor_{-1, -1};
    QPoint bitmapCentre_{-1, -1};
    QPoint dragStart_{Unset, Unset};
    bool buttonDown_ = false;
    bool dragging_ = false;
};

} // namespace albumen
