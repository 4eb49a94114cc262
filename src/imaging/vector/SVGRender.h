#pragma once

// The vector document that draws itself: into a painter the caller set up, or straight
// into the pixels of a 32-bit bitmap.

#include "imaging/vector/SVGImage.h"

namespace albumen {

class Bitmap32;

class TSVG_GDI : public TSVGImage {
public:
    // Visits the objects in list order and draws the visible ones; the painter keeps
    // whatever its owner set (transform, smoothing).
    void Render(QPainter& painter) override;
    // Draws into the bitmap's own pixels, shifted by (x, y) pixels, aliased, with the
    // pixel centres of the drawings' grid.
    void RenderToBitmap(Bitmap32& bitmap, int x = 0, int y = 0);
};

} // namespace albumen
