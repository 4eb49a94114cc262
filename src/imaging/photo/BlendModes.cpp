/*
 * Computes one target pixel from one source pixel in integer arithmetic, with no shared state.
 * Darken, multiply and tint pass their colour channels through moveBy, whose weight has to stay
 * within 0..255: the result then lies between the old value and the goal and needs no clamp.
 */
#include "imaging/photo/BlendModes.h"

#include <algorithm>

namespace albumen {

namespace {

// t + floor(d * w / 256) for a signed difference d: an arithmetic shift floors negatives too.
inline unsigned moveBy(unsigned t, int d, int w)
{
    return unsigned(int(t) + ((d * w) >> 8));
}

} // namespace

void PixelCombineDarken(Color32 f, Color32& t, unsigned m)
{
    const int w = int((alphaOf(f) * m) >> 8);
    if (w == 0)
        return;
    auto channel
        = [&](unsigned tc, unsigned fc) { return moveBy(tc, int(std::min(tc, fc)) - int(tc), w); };
    t = color32(channel(redOf(t), redOf(f)), channel(greenOf(t), greenOf(f)),
        channel(blueOf(t), blueOf(f)), alphaOf(t));
}

void PixelCombineMultiply(Color32 f, Color32& t, unsigned m)
{
    const int w = int((alphaOf(f) * m) >> 8);
    // Dividing by 256 makes even a white source darken slightly: 200 * 255 >> 8 is 199.
    auto channel
        = [&](unsigned tc, unsigned fc) { return moveBy(tc, int((tc * fc) >> 8) - int(tc), w); };
    t = color32(channel(redOf(t), redOf(f)), channel(greenOf(t), greenOf(f)),
        channel(blueOf(t), blueOf(f)), alphaOf(t));
}

void PixelCombineSetAlpha(Color32 f, Color32& t, unsigned)
{
    t = withAlpha(t, blueOf(f));
}

void PixelCombineTint(Color32 f, Color32& t, unsigned)
{
    const int a = int(alphaOf(f));
    // At alpha 255 white reaches black exactly, but black moving to white stops at 255 * 255 >> 8
    // = 254.
    auto channel = [&](unsigned tc, unsigned fc) { return moveBy(tc, int(fc) - int(tc), a); };
    t = color32(channel(redOf(t), redOf(f)), channel(greenOf(t), greenOf(f)),
        channel(blueOf(t), blueOf(f)), 255);
}

} // namespace albumen
