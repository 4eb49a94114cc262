#pragma once

#include "platform/bitmap/Bitmap32.h"

#include <array>
#include <cstdint>
#include <vector>

namespace albumen {

// Channels of a histogram and of levels: 0 value (largest of red, green and blue; the master
// curve in levels), 1 red, 2 green, 3 blue, 4 alpha.
enum : int { hcValue = 0, hcRed = 1, hcGreen = 2, hcBlue = 3, hcAlpha = 4 };

class THistogram32 {
public:
    explicit THistogram32(const Bitmap32& bitmap);

    // Counts of levels first..last; 0 for a range or channel outside the histogram.
    std::int64_t Sum(int channel, int first, int last) const;
    std::int64_t Count(int channel, int level) const;

private:
    std::array<std::array<std::int64_t, 5>, 256> m_counts{};
};

// Per-channel transfer curves and the table built from them.
class TLevels32 {
public:
    TLevels32();

    std::array<double, 5> Gamma;
    std::array<std::int32_t, 5> LowInput;
    std::array<std::int32_t, 5> HighInput;
    std::array<std::int32_t, 5> LowOutput;
    std::array<std::int32_t, 5> HighOutput;
    std::vector<std::uint8_t> Lut; // rows x 256
    std::int32_t LutRows = 0;

    void ResetChannel(int channel);
    // Master reset, then red, green and blue clipped at their 0.6 percent levels.
    void AutoLevels(const THistogram32& histogram);
    // One channel's input range from the histogram's counts of `histogramChannel`.
    void AutoChannel(int channel, const THistogram32& histogram, int histogramChannel);
    // x in 0..1 through the row's own curve, then (but for the alpha row) the master curve.
    double LevelsValue(int rows, int row, double x) const;
    // Entry j of row r is Round(255 x LevelsValue(rows, r, j / 255) + 0.5), halves to even;
    // with `clip`, a value above 255 becomes 0.
    enum class Clip { No, Yes };
    void BuildLut(int rows, Clip clip);
    // Only with exactly 4 rows: red, green, blue and alpha pass rows 0..3.
    void ApplyLut(Bitmap32& bitmap) const;
};

} // namespace albumen
