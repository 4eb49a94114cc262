#include "imaging/photo/PhotoEffects.h"

#include "imaging/photo/ColorAdjust.h"
#include "imaging/photo/Convolution.h"
#include "imaging/photo/PixelRows.h"
#include "platform/bitmap/ParallelRows.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace albumen {

namespace {

struct TGrayMix {
    double Red, Green, Blue;
};
constexpr TGrayMix GrayMixes[5] = {
    {0.3, 0.59, 0.11},
    {0.1, 0.7, 0.2},
    {0.78, 0.22, 0.0},
    {0.9, 0.1, 0.0},
    {0.6, 0.28, 0.12},
};
constexpr int Tints[5][3] = {
    {162, 132, 101},
    {129, 115, 104},
    {102, 109, 128},
    {122, 115, 122},
    {115, 110, 106},
};

} // namespace

void ChannelMixer(Bitmap32& bitmap, double cr, double cg, double cb)
{
    const double sum = cr + cg + cb;
    const double n = sum == 0 ? 1.0 : std::fabs(1.0 / sum);
    detail::forEachRow(bitmap, 4, [&](Color32* row, int width) {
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
    detail::forEachRow(bitmap, 4, [&](Color32* row, int width) {
        for (int x = 0; x < width; ++x) {
            const Color32 c = row[x];
            const long y = std::lrint(0.3 * redOf(c) + 0.59 * greenOf(c) + 0.11 * blueOf(c)) & 0xFF;
            row[x] = (c & 0xFF000000u) | byLuminance[y];
        }
    });
}

void ApplyPhotoEffect(Bitmap32& bitmap, int preset)
{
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
    const std::array<float, 9> kernel = {-k, -k, -k, -k, 8 * k + 1, -k, -k, -k, -k};
    const int width = target.width();
    const int height = target.height();
    if (width < 3 || height < 3)
        return;
    // Bands of rows over all cores, each convolved with one row of context above and below;
    // only its own rows come back, so the result is that of one pass over the whole picture.
    constexpr int Band = 128;
    const std::size_t rowBytes = std::size_t(width) * 4;
    const Bitmap32 original(target);
    target.bits(); // detach before the workers write
    detail::parallelChunks(
        height - 2, Band, (long long)width * height * 9, [&](int begin, int end) {
            const int first = begin + 1, last = end + 1; // inner rows [first, last)
            Bitmap32 band(width, last - first + 2);
            for (int y = first - 1; y <= last; ++y)
                std::memcpy(band.scanLine(y - first + 1), original.scanLine(y), rowBytes);
            Convolve3x3Float(kernel, band, 1.0f, 0.0f);
            for (int y = first; y < last; ++y) {
                Color32* out = target.scanLine(y);
                const Color32* in = band.scanLine(y - first + 1);
                // The band's own left and right columns stay as they were, as in the whole picture.
                std::memcpy(out + 1, in + 1, std::size_t(width - 2) * 4);
            }
        });
}

} // namespace albumen
