/*
 * Converts between colour values and hue, saturation and lightness. On the way back hslChannel
 * works out one channel at a time, HSLtoColor32 packs the three into an ARGB pixel, and HSLtoRGB
 * merely reorders that pixel's bytes.
 */
#include "controls/colour/ColorHSL.h"

#include <algorithm>
#include <cmath>

namespace albumen {

THSLValue RGBtoHSL(TColor color)
{
    const float r = float(color & 0xFF) / 255.0f;
    const float g = float((color >> 8) & 0xFF) / 255.0f;
    const float b = float((color >> 16) & 0xFF) / 255.0f;
    const float cmax = std::max({r, g, b});
    const float cmin = std::min({r, g, b});
    THSLValue out;
    out.L = (cmax + cmin) * 0.5f;
    // Greys leave here with hue and saturation 0; going on would divide by d = 0.
    if (cmax == cmin)
        return out;
    const float d = cmax - cmin;
    out.S = out.L < 0.5f ? d / (cmax + cmin) : d / (2.0f - cmax - cmin);
    float h;
    if (r == cmax)
        h = (g - b) / d;
    else if (g == cmax)
        h = 2.0f + (b - r) / d;
    else
        h = 4.0f + (r - g) / d;
    // Until here h counts sixths of the circle from red. Magenta gives (0 - 1) / 1 = -1, then
    // -1/6, which wraps to 5/6.
    h /= 6.0f;
    if (h < 0)
        h += 1.0f;
    out.H = h;
    return out;
}

namespace {

int hslChannel(double m1, double m2, double hue)
{
    // Brings the shifted hues back into one turn: for pure red, blue is asked for at -1/3, which
    // becomes 2/3.
    hue -= std::floor(hue);
    double v;
    if (6 * hue < 1)
        v = m1 + (m2 - m1) * hue * 6;
    else if (2 * hue < 1)
        v = m2;
    else if (3 * hue < 2)
        v = m1 + (m2 - m1) * (2.0 / 3.0 - hue) * 6;
    else
        v = m1;
    return std::clamp(int(std::nearbyint(255 * v)), 0, 255);
}

} // namespace

std::uint32_t HSLtoColor32(float H, float S, float L, int alpha)
{
    const std::uint32_t a = std::uint32_t(std::clamp(alpha, 0, 255)) << 24;
    if (S == 0) {
        const auto v = std::uint32_t(std::clamp(int(std::nearbyint(255.0 * L)), 0, 255));
        return a | (v << 16) | (v << 8) | v;
    }
    const double m2 = L <= 0.5f ? double(L) * (1 + double(S)) : double(L) + S - double(L) * S;
    const double m1 = 2 * double(L) - m2;
    const auto r = std::uint32_t(hslChannel(m1, m2, double(H) + 1.0 / 3.0));
    const auto g = std::uint32_t(hslChannel(m1, m2, H));
    const auto b = std::uint32_t(hslChannel(m1, m2, double(H) - 1.0 / 3.0));
    return a | (r << 16) | (g << 8) | b;
}

TColor HSLtoRGB(float H, float S, float L)
{
    const std::uint32_t argb = HSLtoColor32(H, S, L);
    // Swaps red and blue: 0xFFFF8000 becomes 0x0080FF.
    return ((argb >> 16) & 0xFF) | (argb & 0xFF00) | ((argb & 0xFF) << 16);
}

} // namespace albumen
