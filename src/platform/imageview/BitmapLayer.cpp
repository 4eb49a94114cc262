/*
 * Draws a bitmap into the layer's rounded view rectangle and reports which part of the view it
 * hides completely. Two results are kept between repaints, the resampled copy and the opacity
 * found in the pixels; both hold only until BitmapChanged, which must follow every edit of the
 * bitmap.
 */
#include "platform/imageview/BitmapLayer.h"

#include "platform/imageview/ImageView.h"

namespace albumen {

BitmapLayer::BitmapLayer(LayerCollection* collection) : PositionedLayer(collection)
{
}

void BitmapLayer::BitmapChanged()
{
    scaled_.Reset();
    opaqueState_ = -1;
    Changed();
}

QRect BitmapLayer::TargetRect() const
{
    return RoundedRect(GetAdjustedLocation());
}

void BitmapLayer::Paint(Bitmap32& buffer)
{
    const ImageView* view = View();
    const QRect clip
        = view && !view->PaintRect().isEmpty() ? view->PaintRect() : buffer.boundsRect();
    scaled_.Draw(bitmap_, buffer, TargetRect(), clip);
}

QRect BitmapLayer::OpaqueViewRect() const
{
    if (bitmap_.empty())
        return {};
    switch (bitmap_.drawMode()) {
    case DrawMode::Opaque:
        return TargetRect();
    case DrawMode::Custom:
        return {};
    case DrawMode::Blend:
        break;
    }
    if (bitmap_.masterAlpha() != 255)
        return {};
    // A row's pixels are ANDed together, so the top byte stays 0xFF only if each alpha is 255; one
    // alpha of 254 clears a bit and ends the scan after that row.
    if (opaqueState_ < 0) {
        opaqueState_ = 1;
        for (int y = 0; y < bitmap_.height() && opaqueState_; ++y) {
            const Color32* row = bitmap_.scanLine(y);
            Color32 all = 0xFFFFFFFFu;
            for (int x = 0; x < bitmap_.width(); ++x)
                all &= row[x];
            if ((all >> 24) != 0xFF)
                opaqueState_ = 0;
        }
    }
    return opaqueState_ ? TargetRect() : QRect();
}

} // namespace albumen
