#pragma once

#include "platform/bitmap/ByteMap.h"
#include "platform/bitmap/Color32.h"
#include "platform/bitmap/Resampler.h"

#include <QImage>
#include <QRect>

#include <functional>

namespace albumen {

// How a bitmap is put onto another when it is drawn.
enum class DrawMode {
    Opaque, // source pixels replace the target pixels, alpha included; master alpha unused
    Blend, // source pixels are blended by their alpha times the master alpha (rule below)
    Custom, // every pixel goes through the bitmap's pixel-combine function
};

// How Blend mixes one pixel in.
enum class CombineMode {
    Blend, // for opaque targets (views, page buffers): the target keeps its alpha
    Merge, // for translucent targets: "source over target" with the alpha combined
};

// Custom draw mode: called with the source pixel, the target pixel to change in place and the
// source bitmap's master alpha.
using PixelCombineFunction
    = std::function<void(Color32 source, Color32& target, unsigned masterAlpha)>;

/*
 The blend rule. Every draw of a bitmap onto another (layers, page objects, overlays, thumbnails)
 goes through it, so it is written down here once.

   a = alpha(S) when the master alpha M is 255, else divideBy255(alpha(S) * M)
   (divideBy255 is x / 255 rounded to nearest).

   CombineMode::Blend, per pixel, S the source, T the target:
     a == 0    T unchanged
     a == 255  T = S (the target becomes opaque)
     otherwise each of red, green, blue: T.c = divideBy255(S.c * a + T.c * (255 - a));
               alpha(T) stays. A translucent pixel over a transparent target leaves it
               transparent: use Merge there.

   CombineMode::Merge ("source over target" without premultiplication):
     a == 0    T unchanged
     a == 255 or alpha(T) == 0   T = S with alpha a
     otherwise Ta = alpha(T); D = a * 255 + Ta * (255 - a);
               each channel T.c = (S.c * a * 255 + T.c * Ta * (255 - a) + D / 2) / D
               (integer division); alpha(T) = divideBy255(D).

 DrawMode::Opaque copies pixels unchanged. DrawMode::Custom calls the pixel-combine function
 with (S, T, M). A stretched draw first resamples the source rectangle to the target
 rectangle with the source's stretch filter, then applies the same rule to the result.
*/

// A 32-bit ARGB bitmap over a QImage in Format_ARGB32 (not premultiplied, alpha in the top
// byte, rows width * 4 bytes apart), with the draw settings that travel with it. Pixel work
// goes through scanLine()/bits(); image() lets QPainter draw straight into the pixels.
class Bitmap32 {
public:
    Bitmap32() = default;
    Bitmap32(int width, int height); // cleared to 0 (transparent black)
    explicit Bitmap32(const QImage& image); // converted to Format_ARGB32

    // Copies pixels, mask and every draw setting.
    Bitmap32(const Bitmap32& other) = default;
    Bitmap32& operator=(const Bitmap32& other) = default;
    Bitmap32(Bitmap32&& other) noexcept;
    Bitmap32& operator=(Bitmap32&& other) noexcept;
    ~Bitmap32() = default;

    int width() const { return m_image.width(); }
    int height() const { return m_image.height(); }
    QRect boundsRect() const { return QRect(0, 0, width(), height()); }
    bool empty() const { return m_image.isNull() || width() <= 0 || height() <= 0; }

    // Sizes the bitmap; the pixels become 0 (transparent black). A size of 0 (or below)
    // on either side empties it. Throws std::bad_alloc when the memory cannot be had.
    void setSize(int width, int height);
    // Sizes the bitmap for pixels that are about to be written in full (a decoder, a
    // resampler): nothing is cleared, and the pixels are undefined until written.
    void setSizeUninitialised(int width, int height);
    // A fresh ARGB32 picture whose pixels are undefined; throws std::bad_alloc.
    static QImage uninitialisedImage(int width, int height);
    // Cuts the bitmap to `rect` (inside it) by moving the rows within its own memory, which
    // needs no fresh memory; false (nothing changed) when the pixels are shared or `rect` is
    // not inside.
    bool cropInPlace(const QRect& rect);
    void clear(Color32 color = Color32Black);
    void fillRect(const QRect& rect, Color32 color); // replaces pixels, clipped to the bitmap
    void fillRectBlended(const QRect& rect, Color32 color); // by the blend rule (combine mode used)
    void frameRect(const QRect& rect, Color32 color); // one-pixel outline, replaced pixels
    void resetAlpha(unsigned alpha = 255);

    Color32* bits();
    const Color32* bits() const;
    Color32* scanLine(int y);
    const Color32* scanLine(int y) const;
    Color32 pixel(int x, int y) const { return scanLine(y)[x]; }
    void setPixel(int x, int y, Color32 c) { scanLine(y)[x] = c; }
    // Checked forms: outside the bitmap, pixelS gives the outer colour and setPixelS does nothing.
    Color32 pixelS(int x, int y) const;
    void setPixelS(int x, int y, Color32 c);

    // The pixels as a QImage sharing nothing with later writes to this bitmap.
    QImage toImage() const { return m_image; }
    // The storage itself: painting into it paints into this bitmap.
    QImage& image() { return m_image; }
    const QImage& image() const { return m_image; }
    // Takes the picture (converted to Format_ARGB32); draw settings stay.
    void assignImage(const QImage& image);

    // Copies pixels, mask and draw settings of another bitmap (same as operator=).
    void assign(const Bitmap32& other) { *this = other; }
    // Takes the pixels and mask of `other` without copying them; `other` becomes empty.
    // This bitmap's draw settings stay.
    void takeOver(Bitmap32& other);

    DrawMode drawMode() const { return m_drawMode; }
    void setDrawMode(DrawMode mode) { m_drawMode = mode; }
    CombineMode combineMode() const { return m_combineMode; }
    void setCombineMode(CombineMode mode) { m_combineMode = mode; }
    unsigned masterAlpha() const { return m_masterAlpha; }
    void setMasterAlpha(unsigned alpha) { m_masterAlpha = alpha > 255 ? 255 : alpha; }
    Color32 outerColor() const { return m_outerColor; }
    void setOuterColor(Color32 color) { m_outerColor = color; }
    StretchFilter stretchFilter() const { return m_stretchFilter; }
    void setStretchFilter(StretchFilter filter) { m_stretchFilter = filter; }
    const PixelCombineFunction& pixelCombine() const { return m_pixelCombine; }
    void setPixelCombine(PixelCombineFunction function) { m_pixelCombine = std::move(function); }

    // The 8-bit mask map the bitmap carries along (empty until someone sizes it).
    ByteMap& mask() { return m_mask; }
    const ByteMap& mask() const { return m_mask; }

    // Drawing this bitmap onto `target` with this bitmap's draw mode, master alpha, combine
    // mode and stretch filter. Everything is clipped to the target (and to `clipRect`).
    void drawTo(Bitmap32& target, int x, int y) const;
    void drawTo(Bitmap32& target, int x, int y, const QRect& sourceRect) const;
    void drawTo(Bitmap32& target, const QRect& targetRect) const; // the whole bitmap, stretched
    void drawTo(Bitmap32& target, const QRect& targetRect, const QRect& sourceRect) const;
    void drawTo(Bitmap32& target, const QRect& targetRect, const QRect& sourceRect,
        const QRect& clipRect) const;

    // Mirroring and quarter turns in place.
    void flipHorizontal();
    void flipVertical();
    void rotate90Clockwise();
    void rotate180();
    void rotate90CounterClockwise();

private:
    QImage m_image;
    DrawMode m_drawMode = DrawMode::Opaque;
    CombineMode m_combineMode = CombineMode::Blend;
    unsigned m_masterAlpha = 255;
    Color32 m_outerColor = 0;
    StretchFilter m_stretchFilter = StretchFilter::Nearest;
    PixelCombineFunction m_pixelCombine;
    ByteMap m_mask;
};

// One pixel or one row by the blend rule above (exposed for layers that combine spans).
Color32 blendPixel(Color32 source, Color32 target, unsigned masterAlpha);
Color32 mergePixel(Color32 source, Color32 target, unsigned masterAlpha);
void combineRow(const Color32* source, Color32* target, int count, DrawMode mode,
    CombineMode combine, unsigned masterAlpha, const PixelCombineFunction& custom);

} // namespace albumen
