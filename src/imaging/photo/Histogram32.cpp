/*
 * Counts how often each level occurs per channel, and turns level settings into byte tables that
 * recolour a bitmap. A histogram feeds AutoLevels, which sets the input ranges; BuildLut then
 * samples LevelsValue at 256 points per row, and ApplyLut sends the pixels through the result. The
 * table does not follow later changes to the curve fields, so BuildLut has to run again before
 * ApplyLut can show them.
 */
#include "imaging/photo/Histogram32.h"

#include "platform/bitmap/ParallelRows.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace albumen {

THistogram32::THistogram32(const Bitmap32& bitmap)
{
    std::mutex merge;
    const int width = bitmap.width();
    detail::parallelChunks(bitmap.empty() ? 0 : bitmap.height(), 64,
        (long long)width * bitmap.height(), [&](int begin, int end) {
            // Each chunk counts into its own table and takes the lock once at its end; counting
            // straight into m_counts would race between workers.
            std::array<std::array<std::int64_t, 5>, 256> local{};
            for (int y = begin; y < end; ++y) {
                const Color32* row = bitmap.scanLine(y);
                for (int x = 0; x < width; ++x) {
                    const Color32 c = row[x];
                    const unsigned r = redOf(c), g = greenOf(c), b = blueOf(c);
                    ++local[std::max({r, g, b})][hcValue];
                    ++local[r][hcRed];
                    ++local[g][hcGreen];
                    ++local[b][hcBlue];
                    ++local[alphaOf(c)][hcAlpha];
                }
            }
            std::lock_guard<std::mutex> lock(merge);
            for (int i = 0; i < 256; ++i)
                for (int k = 0; k < 5; ++k)
                    m_counts[i][k] += local[i][k];
        });
}

std::int64_t THistogram32::Sum(int channel, int first, int last) const
{
    if (first < 0 || last > 255 || last < first || channel < 0 || channel > 4)
        return 0;
    std::int64_t sum = 0;
    for (int i = first; i <= last; ++i)
        sum += m_counts[i][channel];
    return sum;
}

std::int64_t THistogram32::Count(int channel, int level) const
{
    if (level < 0 || level > 255 || channel < 0 || channel > 4)
        return 0;
    return m_counts[level][channel];
}

TLevels32::TLevels32()
{
    for (int c = 0; c < 5; ++c)
        ResetChannel(c);
}

void TLevels32::ResetChannel(int channel)
{
    if (channel < 0 || channel > 4)
        return;
    // With these values LevelsValue gives back x, apart from float rounding.
    Gamma[channel] = 1.0;
    LowInput[channel] = 0;
    HighInput[channel] = 255;
    LowOutput[channel] = 0;
    HighOutput[channel] = 255;
}

void TLevels32::AutoChannel(int channel, const THistogram32& histogram, int histogramChannel)
{
    Gamma[channel] = 1.0;
    LowOutput[channel] = 0;
    HighOutput[channel] = 255;
    const double total = double(histogram.Sum(histogramChannel, 0, 255));
    // Without any counts the shares below would divide by zero.
    if (total == 0) {
        LowInput[channel] = 0;
        HighInput[channel] = 0;
        return;
    }
    double s = 0;
    // Stops at the first level whose running share is nearer to 0.6 percent than the share
    // including the next level. With 1000 pixels and counts of 2, 3 and 10 at levels 0 to 2, the
    // sums 2, 5 and 15 aim at 6: level 1 stops the loop and LowInput becomes 2. A tie goes on,
    // which passes over empty levels at the start.
    for (int i = 0; i <= 254; ++i) {
        s += double(histogram.Count(histogramChannel, i));
        if (std::fabs(s / total - 0.006)
            < std::fabs((s + histogram.Count(histogramChannel, i + 1)) / total - 0.006)) {
            LowInput[channel] = i + 1;
            break;
        }
    }
    s = 0;
    for (int i = 255; i >= 1; --i) {
        s += double(histogram.Count(histogramChannel, i));
        if (std::fabs(s / total - 0.006)
            < std::fabs((s + histogram.Count(histogramChannel, i - 1)) / total - 0.006)) {
            HighInput[channel] = i - 1;
            break;
        }
    }
}

void TLevels32::AutoLevels(const THistogram32& histogram)
{
    ResetChannel(hcValue);
    // Alpha lies outside this range and keeps its settings.
    for (int c = hcRed; c <= hcBlue; ++c)
        AutoChannel(c, histogram, c);
}

double TLevels32::LevelsValue(int rows, int row, double x) const
{
    // k is the row's own channel first, then 0 for the master curve, then negative to end the
    // loop: row 2 of 4 takes 3, 0, -3. A single row uses the master alone.
    int k = rows == 1 ? 0 : row + 1;
    while (k >= 0) {
        if (k == 0 && (rows == 2 || rows == 4) && row == rows - 1)
            return x;
        if (k > 4)
            return x;
        // Equal inputs would divide by zero; the unscaled difference acts as a threshold instead.
        // With both at 100, level 100 gives 0 and level 101 already gives 1.
        if (HighInput[k] != LowInput[k])
            x = (255 * x - LowInput[k]) / double(HighInput[k] - LowInput[k]);
        else
            x = 255 * x - LowInput[k];
        // Levels below LowInput make x negative, and pow of a negative base with a fractional
        // exponent is NaN, so the sign is set aside and put back.
        if (Gamma[k] != 0)
            x = x >= 0 ? std::pow(x, 1 / Gamma[k]) : -std::pow(-x, 1 / Gamma[k]);
        if (HighOutput[k] >= LowOutput[k])
            x = x * (HighOutput[k] - LowOutput[k]) + LowOutput[k];
        else
            x = LowOutput[k] - x * (LowOutput[k] - HighOutput[k]);
        x = x / 255;
        k -= row + 1;
    }
    return x;
}

void TLevels32::BuildLut(int rows, Clip clip)
{
    LutRows = std::max(rows, 0);
    Lut.assign(std::size_t(LutRows) * 256, 0);
    for (int r = 0; r < LutRows; ++r) {
        for (int j = 0; j < 256; ++j) {
            // Round(255 x value + 0.5), halves to even: an entry the curve puts exactly on a
            // level n is a half, n + 0.5, and goes to the even one of n and n + 1. The curve's
            // float steps land a hair beside such levels, so a value within 1e-9 of a level is
            // taken as that level; otherwise the tie would fall either way.
            double t = 255 * LevelsValue(rows, r, j / 255.0);
            if (std::fabs(t - std::nearbyint(t)) < 1e-9)
                t = std::nearbyint(t);
            double v = std::nearbyint(t + 0.5);
            if (clip == Clip::Yes && v > 255)
                v = 0;
            // Curves are not limited on the way, so v may be negative or above 255, and converting
            // such a double to a byte is undefined without the clamp.
            Lut[std::size_t(r) * 256 + j] = std::uint8_t(std::clamp(v, 0.0, 255.0));
        }
    }
}

void TLevels32::ApplyLut(Bitmap32& bitmap) const
{
    // The row offsets below, up to 768, need a table of four rows.
    if (LutRows != 4 || bitmap.empty())
        return;
    const std::uint8_t* red = Lut.data();
    const std::uint8_t* green = red + 256;
    const std::uint8_t* blue = red + 512;
    const std::uint8_t* alpha = red + 768;
    const int width = bitmap.width();
    bitmap.bits(); // detach shared pixels here, not in every worker at once
    detail::parallelChunks(
        bitmap.height(), 16, (long long)width * bitmap.height(), [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                Color32* row = bitmap.scanLine(y);
                for (int x = 0; x < width; ++x) {
                    const Color32 c = row[x];
                    row[x] = color32(
                        red[redOf(c)], green[greenOf(c)], blue[blueOf(c)], alpha[alphaOf(c)]);
                }
            }
        });
}

} // namespace albumen
