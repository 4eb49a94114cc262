/*
 * Draws fills, frames, lines and polygon outlines, solid or stippled, into a view buffer. Lines
 * and polygon edges go through Walk, which picks the pixels and asks a callback for each colour;
 * Put then clips and blends the single pixel. Stippled shapes take the Stipple by reference, so
 * its counter runs on from one edge or call to the next.
 */
#include "platform/imageview/ViewDrawing.h"

#include <algorithm>
#include <cmath>

namespace albumen::ViewDrawing {

namespace {

// The clip must already lie within the buffer, since scanLine is indexed with no other check;
// callers pass it through Clip first.
inline void Put(Bitmap32& buffer, int x, int y, Color32 color, const QRect& clip)
{
    if (!clip.contains(x, y))
        return;
    Color32& target = buffer.scanLine(y)[x];
    target = alphaOf(color) == 255 ? color : blendPixel(color, target, 255);
}

QRect Clip(const Bitmap32& buffer, const QRect& clip)
{
    return clip & buffer.boundsRect();
}

// Takes one step per pixel along the longer axis and rounds the other coordinate, so the line has
// no gaps. From (0, 0) to (4, 2) it makes 4 steps and puts (0, 0), (1, 1), (2, 1), (3, 2) and (4,
// 2).
template <class ColorAt>
void Walk(Bitmap32& buffer, QPointF a, QPointF b, const QRect& clip, ColorAt colorAt)
{
    const int x0 = int(std::floor(a.x())), y0 = int(std::floor(a.y()));
    const int x1 = int(std::floor(b.x())), y1 = int(std::floor(b.y()));
    const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int i = 0; i <= steps; ++i) {
        const double t = steps == 0 ? 0.0 : double(i) / steps;
        const int x = int(std::lround(x0 + (x1 - x0) * t));
        const int y = int(std::lround(y0 + (y1 - y0) * t));
        // colorAt runs even for pixels outside the clip, so a stipple keeps its phase whatever
        // part is repainted.
        Put(buffer, x, y, colorAt(), clip);
    }
}

} // namespace

Color32 Stipple::Next()
{
    if (Colors.empty())
        return 0;
    const int n = int(Colors.size());
    const int index = int(std::floor(Counter)) % n;
    Counter += Step;
    // With 4 colours and a step of 0.5 each colour serves two pixels, and 3.5 + 0.5 = 4 goes back
    // to 0.
    if (Counter >= n)
        Counter -= n * std::floor(Counter / n);
    // A negative counter gives a negative remainder: -1 with 4 colours becomes index 3.
    return Colors[std::size_t(index < 0 ? index + n : index)];
}

void FillRect(Bitmap32& buffer, const QRect& rect, Color32 color, const QRect& clip)
{
    const QRect r = rect & Clip(buffer, clip);
    if (r.isEmpty() || alphaOf(color) == 0)
        return;
    if (alphaOf(color) == 255) {
        buffer.fillRect(r, color);
        return;
    }
    for (int y = r.top(); y <= r.bottom(); ++y) {
        Color32* row = buffer.scanLine(y);
        for (int x = r.left(); x <= r.right(); ++x)
            row[x] = blendPixel(color, row[x], 255);
    }
}

void FrameRect(Bitmap32& buffer, const QRect& rect, Color32 color, const QRect& clip)
{
    if (rect.isEmpty())
        return;
    FillRect(buffer, QRect(rect.left(), rect.top(), rect.width(), 1), color, clip);
    if (rect.height() > 1)
        FillRect(buffer, QRect(rect.left(), rect.bottom(), rect.width(), 1), color, clip);
    // The side columns leave out the top and bottom rows, so a translucent colour is not blended
    // twice at the corners.
    if (rect.height() > 2) {
        FillRect(buffer, QRect(rect.left(), rect.top() + 1, 1, rect.height() - 2), color, clip);
        if (rect.width() > 1)
            FillRect(
                buffer, QRect(rect.right(), rect.top() + 1, 1, rect.height() - 2), color, clip);
    }
}

void StippleRect(Bitmap32& buffer, const QRect& rect, Stipple& stipple, const QRect& clip)
{
    if (rect.isEmpty())
        return;
    const QRect c = Clip(buffer, clip);
    // Clockwise from the top left, so the pattern runs on around the corners.
    for (int x = rect.left(); x < rect.right(); ++x)
        Put(buffer, x, rect.top(), stipple.Next(), c);
    for (int y = rect.top(); y < rect.bottom(); ++y)
        Put(buffer, rect.right(), y, stipple.Next(), c);
    for (int x = rect.right(); x > rect.left(); --x)
        Put(buffer, x, rect.bottom(), stipple.Next(), c);
    for (int y = rect.bottom(); y > rect.top(); --y)
        Put(buffer, rect.left(), y, stipple.Next(), c);
    // The four loops above are all empty for a single pixel.
    if (rect.width() == 1 && rect.height() == 1)
        Put(buffer, rect.left(), rect.top(), stipple.Next(), c);
}

void Line(Bitmap32& buffer, QPointF a, QPointF b, Color32 color, const QRect& clip)
{
    Walk(buffer, a, b, Clip(buffer, clip), [color] { return color; });
}

void StippleLine(Bitmap32& buffer, QPointF a, QPointF b, Stipple& stipple, const QRect& clip)
{
    Walk(buffer, a, b, Clip(buffer, clip), [&stipple] { return stipple.Next(); });
}

void StipplePolygon(
    Bitmap32& buffer, const std::vector<QPointF>& points, Stipple& stipple, const QRect& clip)
{
    for (std::size_t i = 0; i < points.size(); ++i)
        StippleLine(buffer, points[i], points[(i + 1) % points.size()], stipple, clip);
}

void PolygonOutline(
    Bitmap32& buffer, const std::vector<QPointF>& points, Color32 color, const QRect& clip)
{
    for (std::size_t i = 0; i < points.size(); ++i)
        Line(buffer, points[i], points[(i + 1) % points.size()], color, clip);
}

} // namespace albumen::ViewDrawing
