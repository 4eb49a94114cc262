/*
 * Recolours a Bitmap32 in place, or sharpens one into another. ApplyPhotoEffect turns a preset
 * number into a grey mix or a tint and hands it to ChannelMixer or Colorize; both run their pixel
 * work through forEachRow and keep each pixel's alpha. Sharpen stands apart and uses a 3x3
 * convolution.
 */
#include "imaging/PhotoEffects.h"

#include "imaging/ColorAdjust.h"
#include "imaging/GR32_Convolution.h"
#include "platform/bitmap/ParallelRows.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace albumen {

namespace {

struct TGrayMix
{
    double Red, Green, Blue;
};
constexpr TGrayMix GrayMixes[5] = {
    {0.3, 0.59, 0.11}, {0.1, 0.7, 0.2}, {0.78, 0.22, 0.0}, {0.9, 0.1, 0.0}, {0.6, 0.28, 0.12},
};
constexpr int Tints[5][3] = {
    {162, 132, 101}, {129, 115, 104}, {102, 109, 128}, {122, 115, 122}, {115, 110, 106},
};

// Chunks of rows may run in parallel, so the callback must write only to the row it is given and
// treat what it captures as read-only.
template <typename PixelWork>
void forEachRow(Bitmap32& bitmap, PixelWork work)
{
    const int width = bitmap.width();
    detail::parallelChunks(bitmap.empty() ? 0 : bitmap.height(), 16, (long long)width * bitmap.height() * 4,
                           [&](int begin, int end) {
                               for (int y = begin; y < end; ++y)
                                   work(bitmap.scanLine(y), width);
                           });
}

} // namespace

void ChannelMixer(Bitmap32& bitmap, double cr, double cg, double cb)
{
    const double sum = cr + cg + cb;
    // Scales the weights to a sum of 1: 2, 1, 1 give n = 0.25, so (200, 100, 40) becomes grey 135.
    // A zero sum cannot be divided by and leaves them unscaled.
    const double n = sum == 0 ? 1.0 : std::fabs(1.0 / sum);
    forEachRow(bitmap, [&](Color32* row, int width) {
        for (int x = 0; x < width; ++x) {
            const Color32 c = row[x];
            const double g = (redOf(c) * cr + greenOf(c) * cg + blueOf(c) * cb) * n;
            const unsigned v = unsigned(std::clamp<long>(std::lrint(g), 0, 255));
            row[x] = (c & 0xFF000000u) | (v << 16) | (v << 8) | v;
        }
    });
}

void Colorize(Bitmap32& bitmap, int red, int green, int blue)
{
    int h, s, l;
    RGBToHSL(color32(unsigned(red), unsigned(green), unsigned(blue)), h, s, l);
    // Hue and saturation are fixed, so the result depends on the luminance alone.
    std::array<Color32, 256> byLuminance;
    for (int y = 0; y < 256; ++y)
        byLuminance[y] = HSLToRGB(h, s, y, 0) & 0x00FFFFFFu;
    forEachRow(bitmap, [&](Color32* row, int width) {
        for (int x = 0; x < width; ++x) {
            const Color32 c = row[x];
            // The weights add up to 1, so the index stays within the table's 0 to 255.
            const long y = std::lrint(0.3 * redOf(c) + 0.59 * greenOf(c) + 0.11 * blueOf(c)) & 0xFF;
            row[x] = (c & 0xFF000000u) | byLuminance[y];
        }
    });
}

void ApplyPhotoEffect(Bitmap32& bitmap, int preset)
{
    // 133 acts as 5, the first tint. The remainder keeps the sign, so -1 needs the added 128 and
    // becomes 127; results from 10 up leave the bitmap unchanged.
    preset %= 128;
    if (preset < 0)
        preset += 128;
    if (preset <= 4) {
        const TGrayMix& mix = GrayMixes[preset];
        ChannelMixer(bitmap, mix.Red, mix.Green, mix.Blue);
    } else if (preset <= 9) {
        const int* tint = Tints[preset - 5];
        Colorize(bitmap, tint[0], tint[1], tint[2]);
    }
}

void Sharpen(Bitmap32& target, const Bitmap32& source, int amount)
{
    if (&target != &source)
        target.assign(source);
    const float k = float(amount) * 0.2f / 10.0f;
    // The nine weights add up to 1 for any amount: 10 gives k = 0.2, a centre of 2.6 and eight
    // neighbours of -0.2.
    const std::array<float, 9> kernel = {-k, -k, -k, -k, 8 * k + 1, -k, -k, -k, -k};
    Convolve3x3Float(kernel, target, 1.0f, 0.0f);
}

} // namespace albumen
