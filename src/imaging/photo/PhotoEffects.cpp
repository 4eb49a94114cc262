#include "imaging/photo/PhotoEffects.h"

#include "imaging/photo/ColorAdjust.h"
#include "imaging/photo/PixelRows.h"
#include "platform/bitmap/ParallelRows.h"
#include "platform/bitmap/Rounding.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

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
    // The kernel as the float convolution holds it: centre 8k + 1 and -k, both singles.
    const float k = float(amount) * 0.2f / 10.0f;
    const float centreWeight = 8 * k + 1;
    const int width = target.width();
    const int height = target.height();
    if (width < 3 || height < 3)
        return;
    // The convolution sums nine products of a single and a byte in double precision. Each is
    // a multiple of the smallest weight's last bit and the sum stays within about 2^40 of
    // those, so every sum is exact, whatever its order: centre x value - k x (sum of the
    // eight neighbours) is the very same number, and rounds to the very same byte.
    const double centre = centreWeight;
    const double neighbour = k;
    const auto sharpened = [&](int value, int neighbours) -> Color32 {
        const double v = centre * value - neighbour * neighbours;
        return v <= 0 ? 0u : v >= 255 ? 255u : Color32(roundHalfEven(v));
    };

    // Bands of inner rows over all cores, written in place. A band reads the unsharpened row
    // above and below it, which the neighbouring bands overwrite: those two rows are copied
    // before any band starts; within a band each row is kept until the next one is done.
    constexpr int Band = 64;
    const int innerRows = height - 2;
    const int bands = (innerRows + Band - 1) / Band;
    const std::size_t rowBytes = std::size_t(width) * 4;
    Color32* pixels = target.bits(); // detached here, not in every worker at once
    const auto row = [&](int y) { return pixels + std::size_t(y) * width; };
    std::vector<Color32> edges(std::size_t(bands) * 2 * width);
    for (int band = 0; band < bands; ++band) {
        const int first = 1 + band * Band;
        const int last = std::min(height - 1, first + Band); // first row after the band
        std::memcpy(edges.data() + std::size_t(2 * band) * width, row(first - 1), rowBytes);
        std::memcpy(edges.data() + std::size_t(2 * band + 1) * width, row(last), rowBytes);
    }
    detail::parallelChunks(innerRows, Band, (long long)width * height * 9, [&](int begin, int end) {
        const int band = begin / Band;
        const int first = begin + 1, last = end + 1; // inner rows [first, last)
        std::vector<Color32> above(edges.begin() + std::ptrdiff_t(2 * band) * width,
            edges.begin() + std::ptrdiff_t(2 * band + 1) * width);
        std::vector<Color32> current(width);
        std::vector<int> columns(std::size_t(width) * 3); // red, green, blue over three rows
        for (int y = first; y < last; ++y) {
            Color32* out = row(y);
            std::copy(out, out + width, current.begin());
            // The bottom row is never written; the first row of the next band may be already.
            const Color32* below = y + 1 < last || last == height - 1
                ? row(y + 1)
                : edges.data() + std::size_t(2 * band + 1) * width;
            for (int x = 0; x < width; ++x) {
                const Color32 a = above[x], c = current[x], b = below[x];
                columns[3 * x] = int(redOf(a) + redOf(c) + redOf(b));
                columns[3 * x + 1] = int(greenOf(a) + greenOf(c) + greenOf(b));
                columns[3 * x + 2] = int(blueOf(a) + blueOf(c) + blueOf(b));
            }
            for (int x = 1; x < width - 1; ++x) {
                const int* left = &columns[3 * (x - 1)];
                const Color32 c = current[x];
                const int r = int(redOf(c)), g = int(greenOf(c)), b = int(blueOf(c));
                out[x] = (c & 0xFF000000u) | (sharpened(r, left[0] + left[3] + left[6] - r) << 16)
                    | (sharpened(g, left[1] + left[4] + left[7] - g) << 8)
                    | sharpened(b, left[2] + left[5] + left[8] - b);
            }
            above.swap(current);
        }
    });
}

} // namespace albumen
