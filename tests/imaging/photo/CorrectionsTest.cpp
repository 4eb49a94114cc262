#include "PhotoTestSupport.h"

#include "imaging/photo/AutoCorrection.h"
#include "imaging/photo/ColorAdjust.h"
#include "imaging/photo/Convolution.h"
#include "imaging/photo/Histogram32.h"
#include "imaging/photo/ImageFilter.h"
#include "imaging/photo/PhotoEffects.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace albumen;
using namespace albumen::phototest;

TEST(Corrections, HistogramCountsAndRanges)
{
    const Bitmap32 bitmap
        = makeBitmap(4, 1, [](int x, int) { return color32(x * 10, 5, 200, 255 - x); });
    const THistogram32 h(bitmap);
    EXPECT_EQ(h.Count(hcRed, 30), 1);
    EXPECT_EQ(h.Count(hcGreen, 5), 4);
    EXPECT_EQ(h.Count(hcValue, 200), 4);
    EXPECT_EQ(h.Count(hcAlpha, 252), 1);
    EXPECT_EQ(h.Sum(hcRed, 0, 255), 4);
    EXPECT_EQ(h.Sum(hcRed, 10, 20), 2);
    EXPECT_EQ(h.Sum(hcRed, -1, 20), 0);
    EXPECT_EQ(h.Sum(hcRed, 20, 10), 0);
    EXPECT_EQ(h.Sum(5, 0, 255), 0);
    EXPECT_EQ(h.Count(hcRed, 256), 0);
}

TEST(Corrections, AutoLevelsClipsPointSixPercentAtEachEnd)
{
    // Red levels spread over 1000 pixels: 10 at 0, 980 over 100..197, 10 at 255.
    const Bitmap32 bitmap = makeBitmap(1000, 1, [](int x, int) {
        const int r = x < 10 ? 0 : x >= 990 ? 255 : 100 + (x - 10) / 10;
        return color32(r, 128, 128, 77);
    });
    TLevels32 levels;
    levels.AutoLevels(THistogram32(bitmap));
    // Worked out from the rule: the low end stops where the running share is nearest 0.6 %.
    const THistogram32 h(bitmap);
    int low = -1;
    double s = 0;
    for (int i = 0; i <= 254 && low < 0; ++i) {
        s += h.Count(hcRed, i);
        if (std::fabs(s / 1000 - 0.006) < std::fabs((s + h.Count(hcRed, i + 1)) / 1000 - 0.006))
            low = i + 1;
    }
    EXPECT_EQ(levels.LowInput[hcRed], low);
    EXPECT_EQ(levels.LowInput[hcRed], 100);
    EXPECT_EQ(levels.HighInput[hcRed], 197);
    // A channel of one level: the nearest share is taken right at that level.
    EXPECT_EQ(levels.LowInput[hcGreen], 128);
    EXPECT_EQ(levels.HighInput[hcGreen], 128);

    TLevels32 empty;
    empty.AutoLevels(THistogram32(Bitmap32()));
    EXPECT_EQ(empty.LowInput[hcRed], 0);
    EXPECT_EQ(empty.HighInput[hcRed], 0);
}

TEST(Corrections, LevelsTableStretchesTheInputRangeAndRoundsHalvesToEven)
{
    TLevels32 levels;
    levels.LowInput[hcRed] = 50;
    levels.HighInput[hcRed] = 150;
    levels.BuildLut(4, TLevels32::Clip::No);
    Bitmap32 bitmap = makeBitmap(256, 1, [](int x, int) { return color32(x, x, x, x); });
    levels.ApplyLut(bitmap);
    // Round(255 x value + 0.5) with halves to even: a value on a level n is a half and goes to
    // the even one of n and n + 1; anything between levels goes up. (x - 50) x 255 / 100 is a
    // correctly rounded quotient, exact where it is a whole level.
    const auto entry
        = [](double value) { return std::clamp(int(std::nearbyint(value + 0.5)), 0, 255); };
    for (int x = 0; x < 256; ++x) {
        const Color32 p = bitmap.pixel(x, 0);
        ASSERT_EQ(int(redOf(p)), entry((x - 50) * 255.0 / 100.0)) << x;
        ASSERT_EQ(int(greenOf(p)), entry(x)) << x; // untouched curves still round so
        ASSERT_EQ(int(alphaOf(p)), entry(x)) << x;
    }
    // Worked entries: red input 70 lies on level 51 (51.5 goes to 52), 90 on level 102 (102.5
    // stays 102), 51 at 2.55 (3.05 gives 3); green 7 becomes 8, 8 stays, 51 becomes 52.
    struct Worked {
        int input, red, green;
    } worked[] = {{70, 52, 70}, {90, 102, 90}, {51, 3, 52}, {7, 0, 8}, {8, 0, 8}, {255, 255, 255}};
    for (const Worked& w : worked) {
        EXPECT_EQ(int(redOf(bitmap.pixel(w.input, 0))), w.red) << w.input;
        EXPECT_EQ(int(greenOf(bitmap.pixel(w.input, 0))), w.green) << w.input;
    }
    // Anything but four rows leaves the picture alone.
    levels.BuildLut(3, TLevels32::Clip::No);
    Bitmap32 same = makeBitmap(4, 1, [](int x, int) { return color32(x, x, x); });
    const Bitmap32 before = same;
    levels.ApplyLut(same);
    EXPECT_TRUE(samePixels(same, before));
    // Clipping turns overshoot into 0.
    levels.LowInput[hcRed] = 0;
    levels.HighInput[hcRed] = 100;
    levels.BuildLut(4, TLevels32::Clip::Yes);
    EXPECT_EQ(levels.Lut[200], 0);
    EXPECT_EQ(levels.Lut[99], 253); // 252.45 + 0.5
    EXPECT_EQ(levels.Lut[100 + 256], 100); // green: 100.5 goes to 100
}

TEST(Corrections, ContrastStretch)
{
    Bitmap32 gray = filled(3, 3, color32(90, 90, 90, 10));
    AutoContrastStretch(gray);
    EXPECT_EQ(gray.pixel(1, 1), color32(90, 90, 90, 255));
    Bitmap32 one = filled(2, 2, color32(10, 20, 30));
    AutoContrastStretch(one);
    EXPECT_EQ(one.pixel(0, 0), color32(0, 127, 255));
}

TEST(Corrections, WhitePoints)
{
    Bitmap32 black = filled(5, 5, color32(0, 0, 0, 255));
    AutoWhitePoints(black);
    EXPECT_EQ(black.pixel(2, 2), color32(0, 0, 0, 255));

    // 2000 pixels: red levels 0..199 ten times each; 1000 is the white-point threshold's 2.
    Bitmap32 ramp = makeBitmap(2000, 1, [](int x, int) { return color32(x % 200, 60, 60, 255); });
    AutoWhitePoints(ramp);
    // From the top, red gathers more than 2 pixels at level 199: high = 199, low = 0.
    for (int level : {0, 1, 50, 100, 199}) {
        const int expected = int(std::nearbyint(level * 65535.0 / 199)) / 257;
        EXPECT_EQ(int(redOf(ramp.pixel(level, 0))), expected) << level;
    }
    // Green: only level 60 holds pixels; from the top it gathers them, high = 60, low = 0.
    EXPECT_EQ(int(greenOf(ramp.pixel(0, 0))), 255);
    // Alpha of one level 255: high 255, low 0: stays 255.
    EXPECT_EQ(alphaOf(ramp.pixel(0, 0)), 255u);
}

// The white-point rule on a worked picture of 1000 pixels (threshold 1000 div 1000 = 1):
// - red: 996 at 0, one at 90, two at 180, one at 250. From the top, 250 gathers 1 (not above
//   the threshold), 180 gathers 3: high 180, low 0. 90 -> Round(90 x 65535 / 180) = 32768
//   (a half, to even) div 257 = 127; 180 and 250 -> 255.
// - green: 999 at 0, one at 100. No level above 0 gathers more than 1 pixel: the threshold
//   becomes 0 for green and every later channel, low = 0, high = 100; 100 -> 255.
// - blue: 999 at 10, one at 30. With the threshold now 0, high = 30 (with 1 it would be 10):
//   10 -> Round(10 x 65535 / 30) = 21845 div 257 = 85; 30 -> 255.
// - alpha: all 255: high 255, low 0: stays.
TEST(Corrections, WhitePointsOnAWorkedPicture)
{
    Bitmap32 bitmap = makeBitmap(1000, 1, [](int x, int) {
        const int red = x < 996 ? 0 : x == 996 ? 90 : x < 999 ? 180 : 250;
        return color32(red, x == 500 ? 100 : 0, x == 0 ? 30 : 10, 255);
    });
    AutoWhitePoints(bitmap);
    struct Probe {
        int x;
        Color32 expected;
    } probes[] = {
        {1, color32(0, 0, 85)},
        {0, color32(0, 0, 255)},
        {500, color32(0, 255, 85)},
        {996, color32(127, 0, 85)},
        {997, color32(255, 0, 85)},
        {999, color32(255, 0, 85)},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(bitmap.pixel(p.x, 0), p.expected)
            << p.x << ": " << std::hex << bitmap.pixel(p.x, 0);
}

TEST(Corrections, EqualizeMakesEveryPixelOpaque)
{
    Bitmap32 bitmap
        = makeBitmap(4, 1, [](int x, int) { return color32(x * 50, x * 50, 0, x == 0 ? 0 : 128); });
    AutoEqualize(bitmap);
    // Red levels 0, 50, 100, 150 once each: c = 1, 2, 3, 4.
    for (int x = 0; x < 4; ++x) {
        const double wide = std::nearbyint(x * 65535.0 / 3);
        EXPECT_EQ(int(redOf(bitmap.pixel(x, 0))), int(std::nearbyint(wide / 257))) << x;
        EXPECT_EQ(blueOf(bitmap.pixel(x, 0)), 0u); // all at level 0: no table
        EXPECT_EQ(alphaOf(bitmap.pixel(x, 0)), 255u);
    }
}

TEST(Corrections, PhotoEffectPresets)
{
    const Bitmap32 source
        = makeBitmap(8, 8, [](int x, int y) { return color32(x * 30, y * 30, 255 - x * 20, 100); });
    Bitmap32 gray = source;
    ApplyPhotoEffect(gray, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const Color32 s = source.pixel(x, y);
            const int g = int(std::lrint(redOf(s) * 0.3 + greenOf(s) * 0.59 + blueOf(s) * 0.11));
            ASSERT_EQ(gray.pixel(x, y), color32(g, g, g, 100));
        }
    Bitmap32 wrapped = source;
    ApplyPhotoEffect(wrapped, 128);
    EXPECT_TRUE(samePixels(wrapped, gray));
    Bitmap32 none = source;
    ApplyPhotoEffect(none, 10);
    EXPECT_TRUE(samePixels(none, source));

    // Sepia: every pixel takes the tint's hue and saturation, its own luminance as lightness.
    Bitmap32 sepia = source;
    ApplyToning(sepia, 2);
    int th, ts, tl;
    RGBToHSL(color32(162, 132, 101), th, ts, tl);
    const Color32 s = source.pixel(3, 5);
    const int y = int(std::lrint(0.3 * redOf(s) + 0.59 * greenOf(s) + 0.11 * blueOf(s)));
    EXPECT_EQ(sepia.pixel(3, 5), HSLToRGB(th, ts, y, 100));

    Bitmap32 mixed = filled(1, 1, color32(100, 100, 100));
    ChannelMixer(mixed, 1.0, 1.0, 0.0); // normalised by 1 / 2
    EXPECT_EQ(mixed.pixel(0, 0), color32(100, 100, 100));
}

TEST(Corrections, SharpeningKernel)
{
    const Bitmap32 source = makeBitmap(
        5, 5, [](int x, int y) { return color32(x == 2 && y == 2 ? 200 : 100, 50, 0); });
    Bitmap32 target;
    Sharpen(target, source, 10);
    // k = 0.2: centre 2.6 x 200 - 0.2 x 8 x 100 = 360 -> 255; a neighbour 2.6 x 100 - 0.2 x (700 +
    // 200) = 80.
    EXPECT_EQ(redOf(target.pixel(2, 2)), 255u);
    EXPECT_EQ(redOf(target.pixel(1, 1)), 80u);
    EXPECT_EQ(greenOf(target.pixel(1, 1)), 50u);
    EXPECT_EQ(redOf(target.pixel(0, 0)), 100u); // the border stays
    EXPECT_EQ(redOf(source.pixel(2, 2)), 200u);
}

// Copies share their pixels until written; steps that spread rows over the cores must not let
// every worker make its own copy at once.
TEST(Corrections, ParallelStepsOnASharedCopyLeaveTheOriginalAlone)
{
    const Bitmap32 original
        = makeBitmap(1200, 800, [](int x, int y) { return color32(x & 0xFF, y & 0xFF, 77); });
    const Color32 corner = original.pixel(1199, 799);
    for (int round = 0; round < 3; ++round) {
        Bitmap32 copy = original;
        AutoLevels32(copy);
        Bitmap32 second = original;
        ApplyPhotoEffect(second, 5);
        Bitmap32 third = original;
        AutoContrastStretch(third);
        EXPECT_EQ(original.pixel(1199, 799), corner);
        EXPECT_EQ(copy.width(), 1200);
    }
}

TEST(Corrections, SharpeningInBandsEqualsOnePassOverThePicture)
{
    std::uint32_t seed = 1;
    const Bitmap32 source = makeBitmap(420, 333, [&](int, int) {
        seed = seed * 1664525u + 1013904223u;
        return color32(seed >> 24, (seed >> 16) & 0xFF, (seed >> 8) & 0xFF, seed & 0xFF);
    });
    Bitmap32 whole = source;
    const float k = 7 * 0.2f / 10.0f;
    Convolve3x3Float({-k, -k, -k, -k, 8 * k + 1, -k, -k, -k, -k}, whole, 1.0f, 0.0f);
    Bitmap32 banded;
    Sharpen(banded, source, 7);
    EXPECT_TRUE(samePixels(banded, whole));
}
