/*
 * Corrects a photo's tones in place. AutoLevels32 leaves the work to TLevels32; the other three
 * return at once on an empty bitmap, measure the picture, turn the result into 256-entry tables
 * and let applyTables rewrite the pixels in one pass. Measuring has to finish before that pass,
 * which overwrites the pixels measured. White points and equalisation treat channels separately,
 * which can shift the colour balance, while the contrast stretch shares one table between red,
 * green and blue.
 */
#include "imaging/photo/AutoCorrection.h"

#include "imaging/photo/Histogram32.h"
#include "imaging/photo/PixelRows.h"
#include "platform/bitmap/ParallelRows.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <mutex>

namespace albumen {

namespace {

using TByteLut = std::array<std::uint8_t, 256>;

void applyTables(Bitmap32& bitmap, const TByteLut& red, const TByteLut& green, const TByteLut& blue,
    const TByteLut& alpha)
{
    detail::forEachRow(bitmap, 1, [&](Color32* row, int width) {
        for (int x = 0; x < width; ++x) {
            const Color32 c = row[x];
            row[x] = color32(red[redOf(c)], green[greenOf(c)], blue[blueOf(c)], alpha[alphaOf(c)]);
        }
    });
}

TByteLut identityTable()
{
    TByteLut t;
    for (int i = 0; i < 256; ++i)
        t[i] = std::uint8_t(i);
    return t;
}

} // namespace

void AutoLevels32(Bitmap32& bitmap)
{
    TLevels32 levels;
    levels.AutoLevels(THistogram32(bitmap));
    levels.BuildLut(4, TLevels32::Clip::No);
    levels.ApplyLut(bitmap);
}

void AutoWhitePoints(Bitmap32& bitmap)
{
    if (bitmap.empty())
        return;
    const THistogram32 histogram(bitmap);
    // A thousandth of the pixels: 12000 for 4000 x 3000, but 0 below 1000 pixels, where a single
    // pixel can set the white point.
    std::int64_t threshold = (std::int64_t(bitmap.width()) * bitmap.height()) / 1000;
    std::array<TByteLut, 4> tables;
    const int channels[4] = {hcRed, hcGreen, hcBlue, hcAlpha};
    for (int k = 0; k < 4; ++k) {
        const int channel = channels[k];
        int low = 0;
        int high = 0;
        std::int64_t s = 0;
        for (int i = 255; i >= 1; --i) {
            s += histogram.Count(channel, i);
            if (s > threshold) {
                high = i;
                break;
            }
        }
        // low is still 0 here, so equality means that no more than threshold pixels lie above
        // level 0; the lowest and highest occupied levels are used instead.
        if (low == high) {
            threshold = 0;
            for (int i = 0; i <= 254; ++i)
                if (histogram.Count(channel, i) > 0) {
                    low = i;
                    break;
                }
            high = 0;
            for (int i = 255; i >= 1; --i)
                if (histogram.Count(channel, i) > 0) {
                    high = i;
                    break;
                }
        }
        TByteLut& table = tables[k];
        // Still equal when the channel is 0 throughout; stretching it would divide by zero.
        if (low == high) {
            table = identityTable();
            continue;
        }
        // With low 0 and high 200, level 100 gives 32768, and the division by 257 cuts 127.5 down
        // to 127.
        for (int i = 0; i < 256; ++i) {
            int wide = 0;
            if (i < low)
                wide = 0;
            else if (i > high)
                wide = 65535;
            else
                wide = int(std::lrint(double(i - low) * 65535.0 / double(high - low)));
            table[i] = std::uint8_t(wide / 257);
        }
    }
    applyTables(bitmap, tables[0], tables[1], tables[2], tables[3]);
}

void AutoEqualize(Bitmap32& bitmap)
{
    if (bitmap.empty())
        return;
    const THistogram32 histogram(bitmap);
    std::array<TByteLut, 3> tables;
    const int channels[3] = {hcRed, hcGreen, hcBlue};
    for (int k = 0; k < 3; ++k) {
        std::array<std::int64_t, 256> cumulative;
        std::int64_t running = 0;
        for (int i = 0; i < 256; ++i) {
            running += histogram.Count(channels[k], i);
            cumulative[i] = running;
        }
        if (cumulative[0] == cumulative[255]) {
            tables[k] = identityTable();
            continue;
        }
        // Pixels at level 0 are left out of the share, so 0 stays 0. With 20 pixels at 0, 40 at 90
        // and 40 at 200, level 90 gets 40 / 80 of the range, which rounds to 128.
        for (int i = 0; i < 256; ++i) {
            const double wide = std::nearbyint(double(cumulative[i] - cumulative[0]) * 65535.0
                / double(cumulative[255] - cumulative[0]));
            tables[k][i] = std::uint8_t(std::lrint(wide / 257.0));
        }
    }
    TByteLut opaque;
    opaque.fill(255);
    applyTables(bitmap, tables[0], tables[1], tables[2], opaque);
}

void AutoContrastStretch(Bitmap32& bitmap)
{
    if (bitmap.empty())
        return;
    std::mutex merge;
    int lo = 255;
    int hi = 0;
    detail::forEachRow(bitmap, 1, [&](Color32* row, int width) {
        unsigned localLo = 255, localHi = 0;
        for (int x = 0; x < width; ++x) {
            const Color32 c = row[x];
            const unsigned r = redOf(c), g = greenOf(c), b = blueOf(c);
            localLo = std::min({localLo, r, g, b});
            localHi = std::max({localHi, r, g, b});
        }
        // Rows may run on several threads, so each gathers its own extremes and takes the lock
        // just once.
        std::lock_guard<std::mutex> lock(merge);
        lo = std::min(lo, int(localLo));
        hi = std::max(hi, int(localHi));
    });
    // Entries outside lo..hi stay 0 and are not looked up. With lo 50 and hi 200, level 100
    // becomes 50 * 255 / 150 = 85.
    TByteLut table{};
    if (hi == lo)
        table[lo] = std::uint8_t(lo);
    else
        for (int i = lo; i <= hi; ++i)
            table[i] = std::uint8_t((i - lo) * 255 / (hi - lo));
    TByteLut opaque;
    opaque.fill(255);
    applyTables(bitmap, table, table, table, opaque);
}

} // namespace albumen
