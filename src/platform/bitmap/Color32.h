#pragma once

#include <cstdint>

namespace albumen {

// One pixel: 0xAARRGGBB, not premultiplied. In memory (little-endian) the bytes are
// blue, green, red, alpha, the same order as QImage::Format_ARGB32.
using Color32 = std::uint32_t;

constexpr Color32 color32(unsigned red, unsigned green, unsigned blue, unsigned alpha = 255)
{
    return (Color32(alpha & 0xFF) << 24) | (Color32(red & 0xFF) << 16)
        | (Color32(green & 0xFF) << 8) | Color32(blue & 0xFF);
}

constexpr unsigned alphaOf(Color32 c)
{
    return c >> 24;
}
constexpr unsigned redOf(Color32 c)
{
    return (c >> 16) & 0xFF;
}
constexpr unsigned greenOf(Color32 c)
{
    return (c >> 8) & 0xFF;
}
constexpr unsigned blueOf(Color32 c)
{
    return c & 0xFF;
}

constexpr Color32 withAlpha(Color32 c, unsigned alpha)
{
    return (c & 0x00FFFFFFu) | (Color32(alpha & 0xFF) << 24);
}

// x / 255 rounded to nearest, exact for 0 <= x <= 255 * 255 (and a little beyond).
constexpr unsigned divideBy255(unsigned x)
{
    x += 128;
    return (x + (x >> 8)) >> 8;
}

constexpr Color32 Color32Black = 0xFF000000u;
constexpr Color32 Color32White = 0xFFFFFFFFu;
constexpr Color32 Color32Transparent = 0x00000000u;

} // namespace albumen
