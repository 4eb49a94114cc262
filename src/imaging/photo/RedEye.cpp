/*
 * Takes the red out of flash-lit pupils by lowering a pixel's red to the stronger of its green and
 * blue. RedEyeMask first marks the strongly red pixels and blurs the marks, and RemoveRedEye then
 * changes only pixels under a non-zero mask value that also pass a second redness test. Both must
 * work on the same grown rectangle, since mask coordinates count from its top left corner.
 */
#include "imaging/photo/Convolution.h"
#include "imaging/photo/RetouchFilters.h"

#include <algorithm>
#include <cmath>

namespace albumen {

namespace {

TRect grownRect(const TRect& rect, const Bitmap32& bitmap)
{
    return Rect(std::max(0, rect.Left - 2), std::max(0, rect.Top - 2),
        std::min(rect.Right + 2, bitmap.width() - 1),
        std::min(rect.Bottom + 2, bitmap.height() - 1));
}

} // namespace

Bitmap32 RedEyeMask(TRect& rect, const Bitmap32& bitmap)
{
    rect = grownRect(rect, bitmap);
    Bitmap32 mask;
    if (rect.IsEmpty() || bitmap.empty())
        return mask;
    mask.setSize(rect.Width(), rect.Height());
    mask.clear(0);
    for (int y = rect.Top; y <= rect.Bottom; ++y) {
        const int my = y - rect.Top;
        if (my >= mask.height())
            continue; // the last row of the grown rectangle falls outside the mask
        const Color32* row = bitmap.scanLine(y);
        Color32* maskRow = mask.scanLine(my);
        for (int x = rect.Left; x <= rect.Right && x - rect.Left < mask.width(); ++x) {
            const Color32 c = row[x];
            // With red 200, e is 103, so green 103 and blue 90 still mark the pixel, while green
            // 104 does not.
            const long e = std::lrint(redOf(c) * 0.5133333);
            if (e >= long(greenOf(c)) && e >= long(blueOf(c)))
                maskRow[x - rect.Left] = 0xFFFFFFFFu;
        }
    }
    BlurNeighbours(mask);
    BlurNeighbours(mask);
    return mask;
}

void RemoveRedEye(Bitmap32& bitmap, const TRect& rect)
{
    TRect grown = rect;
    const Bitmap32 mask = RedEyeMask(grown, bitmap);
    if (mask.empty())
        return;
    for (int y = grown.Top; y < grown.Bottom; ++y) {
        Color32* row = bitmap.scanLine(y);
        const Color32* maskRow = mask.scanLine(y - grown.Top);
        for (int x = grown.Left; x < grown.Right; ++x) {
            const Color32 c = row[x];
            const unsigned r = redOf(c);
            if (blueOf(maskRow[x - grown.Left]) == 0 || r == 0)
                continue;
            const unsigned other = std::max(greenOf(c), blueOf(c));
            // With red 200, other 188 gives m = 0.24 and 0.92, so red becomes 188; other 189 gives
            // about 0.77 and the pixel stays. The sign needs its own test because squaring would
            // hide it.
            const float m = 4.0f - 4.0f * float(other) / float(r);
            if (m >= 0 && m * m / 16.0f * 255.0f > 0.7921f)
                row[x] = (c & 0xFF00FFFFu) | (Color32(other) << 16);
        }
    }
}

} // namespace albumen
