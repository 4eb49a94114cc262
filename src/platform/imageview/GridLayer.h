#pragma once

#include "platform/imageview/PositionedLayer.h"

#include <QPointF>
#include <cstdint>

namespace albumen {

// A grid over the page, in layout (bitmap) units: lines or dots every Spacing from
// Origin, with Subdivision finer steps between them, in the first colour (main
// lines) and the second (subdivisions). It also snaps points for rubber bands.
class GridLayer : public PositionedLayer {
public:
    // Style bits.
    static constexpr int StyleDots = 1; // a dot at every crossing of the main lines
    static constexpr int StyleLines = 2; // the main lines
    static constexpr int StyleSubdivisions
        = 4; // the main lines with a dot at every subdivision step on them
    // Snap option bits.
    static constexpr std::uint8_t SnapPositions = 1; // moved points go to the nearest crossing
    static constexpr std::uint8_t SnapSizes = 2; // dragged edges go to the nearest line
    static constexpr std::uint8_t SnapToSubdivisions
        = 8; // snap to the subdivision steps rather than the main lines

    explicit GridLayer(LayerCollection* collection);
    ~GridLayer() override;

    int Style() const { return style_; }
    void SetStyle(int style);
    double Spacing() const { return spacing_; }
    void SetSpacing(double spacing);
    QPointF Origin() const { return origin_; }
    void SetOrigin(QPointF origin);
    int Subdivision() const { return subdivision_; }
    void SetSubdivision(int subdivision);
    Color32 Color(int index) const { return colors_[index & 1]; }
    void SetColor(int index, Color32 color);

    std::uint8_t SnapOptions = SnapToSubdivisions;

    // The nearest grid point (with SnapPositions or SnapSizes set; else the point itself).
    QPointF SnapPoint(QPointF layoutPoint) const;

    // Draws the grid into a buffer clipped to a rectangle (view coordinates), over the
    // layer's location or, when that is empty, the whole page.
    void PaintInto(Bitmap32& buffer, const QRect& clip) const;
    void Paint(Bitmap32& buffer) override;
    QRect ViewBounds() const override;

private:
    int style_ = StyleLines;
    double spacing_ = 5.0;
    QPointF origin_;
    int subdivision_ = 1;
    Color32 colors_[2] = {0x20000000u, 0x10000000u};
};

} // namespace albumen
