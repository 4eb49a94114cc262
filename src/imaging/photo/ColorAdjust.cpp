#include "imaging/photo/ColorAdjust.h"

#include "imaging/photo/PixelRows.h"
#include "platform/bitmap/ParallelRows.h"
#include "platform/bitmap/Rounding.h"

#include <algorithm>
#include <cmath>

namespace albumen {

namespace {

// Rows of pixels over all cores; the result never depends on how rows are split.

void copyInto(const Bitmap32& source, Bitmap32& target)
{
    if (&source != &target)
        target.assign(source);
}

THSLTables& sharedTables()
{
    static THSLTables tables{};
    return tables;
}

// i / 255.0 for every byte, looked up instead of divided in the per-pixel conversion; the
// values are the very quotients, so the results do not change.
const std::array<double, 256>& byteFractions()
{
    static const std::array<double, 256> fractions = [] {
        std::array<double, 256> f{};
        for (int i = 0; i < 256; ++i)
            f[i] = i / 255.0;
        return f;
    }();
    return fractions;
}

// Where a channel of hue h (0..255) lies on the conversion's piecewise line: t is the hue
// moved by a third for red and blue (wrapped into 0..1), u = 2/3 - t for the falling part,
// and the piece: 0 rising from m1, 1 at m2, 2 falling to m1, 3 at m1. The tests on t and the
// values t and u are those of the plain conversion, computed once per hue instead of once per
// pixel, so the per-pixel part needs no branch on the hue.
struct THueChannel {
    double t;
    double u;
    int piece;
};
using THueChannels = std::array<std::array<THueChannel, 3>, 256>;

const THueChannels& hueChannels()
{
    static const THueChannels channels = [] {
        THueChannels table{};
        for (int h = 0; h < 256; ++h) {
            const double hue = byteFractions()[h];
            const double shifts[3] = {hue + 1.0 / 3.0, hue, hue - 1.0 / 3.0};
            for (int c = 0; c < 3; ++c) {
                double t = shifts[c];
                if (t < 0)
                    t += 1;
                else if (t >= 1)
                    t -= 1;
                const int piece = 6 * t < 1 ? 0 : 2 * t < 1 ? 1 : 3 * t < 2 ? 2 : 3;
                table[h][c] = {t, 2.0 / 3.0 - t, piece};
            }
        }
        return table;
    }();
    return channels;
}

// The two conversions, inline for the pixel loop. Halves round to even everywhere; a sum of
// two bytes halved is done in integers (an odd sum is a half, going to the even neighbour).
inline void toHSL(Color32 color, int& h, int& s, int& l)
{
    const int r = int(redOf(color));
    const int g = int(greenOf(color));
    const int b = int(blueOf(color));
    const int mx = std::max({r, g, b});
    const int mn = std::min({r, g, b});
    const int sum = mx + mn;
    l = (sum >> 1) + (sum & (sum >> 1) & 1);
    if (mx == mn) {
        h = 0;
        s = 0;
        return;
    }
    const double d = mx - mn;
    s = std::min(255, roundHalfEven(l < 128 ? d * 255.0 / sum : d * 255.0 / (511 - sum)));
    double hue;
    if (r == mx)
        hue = (g - b) / d;
    else if (g == mx)
        hue = 2 + (b - r) / d;
    else
        hue = 4 + (r - g) / d;
    hue *= 42.5;
    if (hue < 0)
        hue += 255;
    h = roundHalfEven(hue);
    if (h >= 255)
        h -= 255;
}

inline Color32 fromHSL(int h, int s, int l, unsigned alpha, const std::array<double, 256>& fraction,
    const THueChannels& hues)
{
    if (s <= 0) {
        const unsigned v = unsigned(std::clamp(l, 0, 255));
        return color32(v, v, v, alpha);
    }
    const double sat = fraction[std::min(s, 255)];
    const double light = fraction[std::clamp(l, 0, 255)];
    const double m2 = light <= 0.5 ? light * (1 + sat) : light + sat - light * sat;
    const double m1 = 2 * light - m2;
    const double d = m2 - m1;
    const std::array<THueChannel, 3>& hue = hues[std::clamp(h, 0, 255)];
    // m1 and m2 lie within -1..2, so 255 times a channel stays far inside the int range. The
    // rising and falling pieces are m1 + (m2 - m1) * 6 * t and m1 + (m2 - m1) * (2/3 - t) * 6,
    // evaluated in that order.
    const auto channel = [&](const THueChannel& c) {
        const double pieces[4] = {m1 + d * 6 * c.t, m2, m1 + d * c.u * 6, m1};
        return unsigned(std::clamp(roundHalfEven(255 * pieces[c.piece]), 0, 255));
    };
    return color32(channel(hue[0]), channel(hue[1]), channel(hue[2]), alpha);
}

} // namespace

void FillRamp(TByteTable& table, int i0, int i1, int lo, int hi)
{
    const int n = i1 - i0;
    if (n <= 0)
        return;
    const long long step = ((long long)(hi - lo + 1) * 65536) / n;
    for (int k = 0; k <= n; ++k) {
        const long long v = ((long long)lo * 65536 + k * step) / 65536;
        table[i0 + k] = std::uint8_t(std::clamp<long long>(v, 0, 255));
    }
}

TByteTable BrightnessTable(int b)
{
    TByteTable table{};
    if (b >= 0)
        FillRamp(table, 0, 255, b, 255);
    else
        FillRamp(table, 0, 255, 0, 255 + b);
    return table;
}

TByteTable ContrastTable(int c)
{
    TByteTable table{};
    if (c >= 0) {
        for (int i = 0; i < std::min(c, 256); ++i)
            table[i] = 0;
        FillRamp(table, c, 255 - c, 0, 255);
        for (int i = std::max(256 - c, 0); i <= 255; ++i)
            table[i] = 255;
    } else {
        FillRamp(table, 0, 255, -c, 255 + c);
    }
    return table;
}

void ApplyChannelTables(
    Bitmap32& bitmap, const TByteTable& red, const TByteTable& green, const TByteTable& blue)
{
    detail::forEachRow(bitmap, 1, [&](Color32* row, int width) {
        for (int x = 0; x < width; ++x) {
            const Color32 c = row[x];
            row[x] = (c & 0xFF000000u) | (Color32(red[redOf(c)]) << 16)
                | (Color32(green[greenOf(c)]) << 8) | blue[blueOf(c)];
        }
    });
}

void AdjustBrightnessContrast(const Bitmap32& source, Bitmap32& target, int b, int c)
{
    copyInto(source, target);
    const TByteTable brightness = BrightnessTable(b);
    const TByteTable contrast = ContrastTable(c);
    TByteTable table;
    for (int i = 0; i < 256; ++i)
        table[i] = contrast[brightness[i]];
    ApplyChannelTables(target, table, table, table);
}

void AdjustColorShift(const Bitmap32& source, Bitmap32& target, int r, int g, int b)
{
    copyInto(source, target);
    ApplyChannelTables(target, BrightnessTable(r), BrightnessTable(g), BrightnessTable(b));
}

void RGBToHSL(Color32 color, int& h, int& s, int& l)
{
    toHSL(color, h, s, l);
}

Color32 HSLToRGB(int h, int s, int l, unsigned alpha)
{
    return fromHSL(h, s, l, alpha, byteFractions(), hueChannels());
}

void BuildHSLTables(int h, int s, int l)
{
    THSLTables& t = sharedTables();
    const int hue = (h >= -180 && h < 0) ? h + 359 : h;
    const int offset = roundHalfEven(hue * 255.0 / 360.0);
    for (int i = 0; i < 256; ++i) {
        int v = i + offset;
        if (v < 0)
            v += 255;
        else if (v > 255)
            v -= 255;
        t.Hue[i] = v;
        t.Saturation[i] = std::clamp((s + 100) * i / 100, 0, 255);
        t.Lightness[i] = l < 0 ? roundHalfEven((l + 100) * i / 100.0)
                               : roundHalfEven((1 - l / 100.0) * i + l * 2.55);
    }
}

const THSLTables& HSLTables()
{
    return sharedTables();
}

void AdjustHueSaturationLightness(Bitmap32& bitmap)
{
    const THSLTables t = sharedTables();
    const std::array<double, 256>& fraction = byteFractions();
    const THueChannels& hues = hueChannels();
    detail::forEachRow(bitmap, 40, [&](Color32* row, int width) {
        Color32 lastIn = 0;
        Color32 lastOut = 0;
        bool haveLast = false;
        for (int x = 0; x < width; ++x) {
            const Color32 c = row[x];
            // Photos are full of runs of one colour; the conversion is the costly part.
            if (!haveLast || (c & 0x00FFFFFFu) != lastIn) {
                int h, s, l;
                toHSL(c, h, s, l);
                lastOut = fromHSL(t.Hue[h], t.Saturation[s], t.Lightness[l], 0, fraction, hues)
                    & 0x00FFFFFFu;
                lastIn = c & 0x00FFFFFFu;
                haveLast = true;
            }
            row[x] = (c & 0xFF000000u) | lastOut;
        }
    });
}

} // namespace albumen
