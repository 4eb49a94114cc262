#pragma once

#include "platform/imageview/Layer.h"

namespace albumen {

// A layer with a location. When scaled, the location is in bitmap (layout)
// coordinates, moved by the collection's origin and mapped by the view's scale
// and shift; otherwise it is in view pixels.
class PositionedLayer : public Layer {
public:
    explicit PositionedLayer(LayerCollection* collection);
    ~PositionedLayer() override;

    const FloatRect& Location() const { return location_; }
    virtual void SetLocation(const FloatRect& location);
    bool Scaled() const { return scaled_; }
    void SetScaled(bool scaled);

    // The location in view pixels.
    virtual FloatRect GetAdjustedLocation() const;
    // The mapping from layer (bitmap) coordinates to the view this layer uses.
    virtual ViewTransform LayerTransform() const;

    bool HitTest(int x, int y) override;
    QRect ViewBounds() const override;

private:
    FloatRect location_;
    bool scaled_ = false;
};

} // namespace albumen
