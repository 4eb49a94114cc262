#pragma once

#include "platform/bitmap/Bitmap32.h"
#include "platform/imageview/PositionedLayer.h"
#include "platform/imageview/ScaledDraw.h"

namespace albumen {

// A positioned layer that shows a Bitmap32 stretched into its location, with the
// bitmap's draw mode, master alpha and stretch filter. Below 100 % it draws from a
// copy resampled once for the shown size, so moving it or repainting around it
// never goes back to the full-size pixels.
class BitmapLayer : public PositionedLayer {
public:
    explicit BitmapLayer(LayerCollection* collection);

    Bitmap32& Bitmap() { return bitmap_; }
    const Bitmap32& Bitmap() const { return bitmap_; }
    // Call after changing the pixels or draw settings of Bitmap().
    void BitmapChanged();

    void Paint(Bitmap32& buffer) override;
    QRect OpaqueViewRect() const override;

protected:
    // The view rectangle the bitmap is drawn into.
    QRect TargetRect() const;

private:
    Bitmap32 bitmap_;
    ScaledCopy scaled_;
    mutable int opaqueState_ = -1; // -1 unknown, 0 has translucent pixels, 1 fully opaque
};

} // namespace albumen
