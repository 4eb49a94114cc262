/*
 * Replaces the red, green and blue of inner pixels with weighted sums of their 3x3 neighbourhoods.
 * One template walks the pixels and gathers the sums; its callers choose the number type and pass
 * the step that turns a sum into a byte. The blur is a fixed kernel on the integer path.
 */
#include "imaging/photo/Convolution.h"

#include <cmath>

namespace albumen {

namespace {

// Runs `pixel(sums of the three channels) -> values` over the inner pixels.
template <typename Sum, typename Kernel, typename Finish>
void convolve(const Kernel& kernel, Bitmap32& bitmap, Finish finish)
{
    const int w = bitmap.width(), h = bitmap.height();
    if (w < 3 || h < 3)
        return;
    const Bitmap32 source(bitmap);
    for (int y = 1; y < h - 1; ++y) {
        const Color32* rows[3]
            = {source.scanLine(y - 1), source.scanLine(y), source.scanLine(y + 1)};
        Color32* out = bitmap.scanLine(y);
        for (int x = 1; x < w - 1; ++x) {
            Sum r = 0, g = 0, b = 0;
            for (int k = 0; k < 9; ++k) {
                // k counts row by row, so kernel[4] weighs the pixel itself and kernel[5] its
                // right neighbour.
                const Color32 p = rows[k / 3][x - 1 + k % 3];
                r += kernel[k] * Sum(redOf(p));
                g += kernel[k] * Sum(greenOf(p));
                b += kernel[k] * Sum(blueOf(p));
            }
            out[x] = color32(finish(r), finish(g), finish(b), alphaOf(out[x]));
        }
    }
}

unsigned limit(long long v)
{
    return unsigned(v < 0 ? 0 : (v > 255 ? 255 : v));
}

} // namespace

void Convolve3x3(const std::array<std::int32_t, 9>& kernel, std::uint16_t divisor, Bitmap32& bitmap,
    std::uint16_t bias)
{
    const long long d = divisor == 0 ? 1 : divisor;
    // The bias comes before the limit, so it can lift a negative quotient into range: -100 / 2 +
    // 128 gives 78.
    convolve<long long>(kernel, bitmap, [&](long long sum) { return limit(sum / d + bias); });
}

void Convolve3x3Float(
    const std::array<float, 9>& kernel, Bitmap32& bitmap, float divisor, float bias)
{
    const double d = divisor == 0.0f ? 1.0 : double(divisor);
    convolve<double>(kernel, bitmap, [&](double sum) {
        const double v = std::nearbyint(sum / d + double(bias));
        return unsigned(v < 0 ? 0 : (v > 255 ? 255 : v));
    });
}

void BlurNeighbours(Bitmap32& bitmap)
{
    // The eight weights of 2 add up to the divisor 16, so flat areas keep their value.
    Convolve3x3({2, 2, 2, 2, 0, 2, 2, 2, 2}, 16, bitmap, 0);
}

} // namespace albumen
