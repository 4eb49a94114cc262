#pragma once

// The tool layers over the image editor's picture: the crop frame, the red-eye area and the
// rotation cross. The rubber bands keep their rectangle in the pixels of the picture as it
// is shown (turned and mirrored), whatever the view's zoom.

#include "platform/imageview/Layer.h"
#include "platform/imageview/RubberBandLayer.h"

namespace albumen {

class TfrmImageEdit;

enum class TToolKind { CropFrame, RedEye, Rotation };

// A plain tool layer: hidden until the editor shows it.
class TToolLayer : public Layer {
public:
    TToolLayer(TfrmImageEdit* editor, LayerCollection* collection);
    TfrmImageEdit* Editor;
};

// The rotation cross: a guide for judging horizontals and verticals, kept in the pixels of
// the unturned working picture.
class TRotationLayer : public TToolLayer {
public:
    TRotationLayer(TfrmImageEdit* editor, LayerCollection* collection);
    QPoint Point;

    bool HitTest(int x, int y) override;
    void MouseDown(MouseButton button, ShiftState shift, int x, int y) override;
    void MouseMove(ShiftState shift, int x, int y) override;
    void MouseUp(MouseButton button, ShiftState shift, int x, int y) override;
    void Paint(Bitmap32& buffer) override;

private:
    void moveTo(int x, int y);
    bool dragging_ = false;
};

class TRubberBandToolLayer : public RubberBandLayer {
public:
    TRubberBandToolLayer(TfrmImageEdit* editor, LayerCollection* collection);
    TfrmImageEdit* Editor;

    void MouseDown(MouseButton button, ShiftState shift, int x, int y) override;
    void Paint(Bitmap32& buffer) override;
    // Oriented picture pixels onto the rectangle in which the view shows the picture.
    ViewTransform LayerTransform() const override;

protected:
    void DoResizing(const FloatRect& oldLocation, FloatRect& newLocation, DragState state,
        ShiftState shift) override;
};

// The crop frame.
class TViewLayer : public TRubberBandToolLayer {
public:
    TViewLayer(TfrmImageEdit* editor, LayerCollection* collection);
    void SetLocation(const FloatRect& location) override;
    void MouseUp(MouseButton button, ShiftState shift, int x, int y) override;
    // Handles and proportional option after the aspect lock.
    void SetAspectLock(bool locked);
};

// The red-eye area.
class TRedEyeLayer : public TRubberBandToolLayer {
public:
    TRedEyeLayer(TfrmImageEdit* editor, LayerCollection* collection);
};

} // namespace albumen
