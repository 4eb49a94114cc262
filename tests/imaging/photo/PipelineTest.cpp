#include "PhotoTestSupport.h"

#include "imaging/photo/ColorAdjust.h"
#include "imaging/photo/ImageFilter.h"
#include "imaging/photo/PhotoEffects.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace albumen;
using namespace albumen::phototest;

namespace {

// The tone ramp written out a second time, independently of the code under test.
std::array<int, 256> rampReference(std::array<int, 256> t, int i0, int i1, int lo, int hi)
{
    const int n = i1 - i0;
    if (n <= 0)
        return t;
    const long long step = (long long)(hi - lo + 1) * 65536 / n;
    for (int k = 0; k <= n; ++k)
        t[i0 + k] = int(std::min<long long>(255, ((long long)lo * 65536 + k * step) / 65536));
    return t;
}

std::array<int, 256> brightnessReference(int b)
{
    return b >= 0 ? rampReference({}, 0, 255, b, 255) : rampReference({}, 0, 255, 0, 255 + b);
}

std::array<int, 256> contrastReference(int c)
{
    std::array<int, 256> t{};
    if (c < 0)
        return rampReference(t, 0, 255, -c, 255 + c);
    t = rampReference(t, c, 255 - c, 0, 255);
    for (int i = 0; i < c && i < 256; ++i)
        t[i] = 0;
    for (int i = std::max(0, 256 - c); i < 256; ++i)
        t[i] = 255;
    return t;
}

// One pixel of every level in each channel (red i, green 255 - i, blue i / 2), alpha i.
Bitmap32 levelsStrip()
{
    return makeBitmap(256, 1, [](int x, int) { return color32(x, 255 - x, x / 2, x); });
}

} // namespace

TEST(Pipeline, BrightnessAndContrastFollowTheirRamps)
{
    for (int brightness : {-100, -37, 0, 25, 100})
        for (int contrast : {-100, -20, 0, 33, 50, 100}) {
            Bitmap32 bitmap = levelsStrip();
            ApplyBrightnessContrast(bitmap, brightness, contrast);
            const auto b = brightnessReference(brightness * 255 / 100);
            const auto c = contrastReference(contrast * 255 / 100);
            for (int x = 0; x < 256; ++x) {
                const Color32 p = bitmap.pixel(x, 0);
                ASSERT_EQ(int(redOf(p)), c[b[x]]) << brightness << " " << contrast << " at " << x;
                ASSERT_EQ(int(greenOf(p)), c[b[255 - x]]);
                ASSERT_EQ(int(blueOf(p)), c[b[x / 2]]);
                ASSERT_EQ(int(alphaOf(p)), x);
            }
        }
    // The named extremes.
    Bitmap32 bitmap = levelsStrip();
    ApplyBrightnessContrast(bitmap, 100, 0);
    EXPECT_EQ(bitmap.pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu);
    bitmap = levelsStrip();
    ApplyBrightnessContrast(bitmap, -100, 0);
    EXPECT_EQ(bitmap.pixel(200, 0) & 0xFFFFFF, 0u);
    bitmap = levelsStrip();
    ApplyBrightnessContrast(bitmap, 0, 100);
    EXPECT_EQ(redOf(bitmap.pixel(0, 0)), 0u);
    EXPECT_EQ(redOf(bitmap.pixel(1, 0)), 255u);
    bitmap = levelsStrip();
    ApplyBrightnessContrast(bitmap, 0, 50);
    EXPECT_EQ(redOf(bitmap.pixel(127, 0)), 0u);
    EXPECT_EQ(redOf(bitmap.pixel(128, 0)), 255u);
}

TEST(Pipeline, ColorShiftUsesOneTablePerChannel)
{
    Bitmap32 bitmap = levelsStrip();
    ApplyColorShift(bitmap, 40, -60, 0);
    const auto r = brightnessReference(40 * 255 / 100);
    const auto g = brightnessReference(-60 * 255 / 100);
    for (int x = 0; x < 256; ++x) {
        const Color32 p = bitmap.pixel(x, 0);
        ASSERT_EQ(int(redOf(p)), r[x]);
        ASSERT_EQ(int(greenOf(p)), g[255 - x]);
        ASSERT_EQ(int(blueOf(p)), x / 2);
    }
}

TEST(Pipeline, HueSaturationLightnessTables)
{
    BuildHSLTables(-180, 0, 0);
    EXPECT_EQ(HSLTables().Hue[0], 127);
    BuildHSLTables(180, 0, 0);
    EXPECT_EQ(HSLTables().Hue[0], 128);
    EXPECT_EQ(HSLTables().Hue[200], 200 + 128 - 255);
    BuildHSLTables(-90, -50, -30);
    const int offset = int(std::nearbyint((-90 + 359) * 255.0 / 360.0));
    EXPECT_EQ(HSLTables().Hue[10], 10 + offset > 255 ? 10 + offset - 255 : 10 + offset);
    EXPECT_EQ(HSLTables().Saturation[200], 100);
    EXPECT_EQ(HSLTables().Lightness[100], int(std::nearbyint(70 * 100 / 100.0)));
    BuildHSLTables(0, 80, 40);
    EXPECT_EQ(HSLTables().Saturation[200], 255);
    EXPECT_EQ(HSLTables().Lightness[100], int(std::nearbyint(0.6 * 100 + 40 * 2.55)));
}

TEST(Pipeline, HslConversionOnTheByteScale)
{
    struct Case {
        Color32 color;
        int h, s, l;
    } cases[] = {
        // Lightness 255 / 2 rounds to 128, so saturation divides by 511 - 255: 65025 / 256 gives
        // 254.
        {color32(255, 0, 0), 0, 254, 128},
        {color32(0, 255, 0), 85, 254, 128},
        {color32(0, 0, 255), 170, 254, 128},
        {color32(128, 128, 128), 0, 0, 128},
        {color32(0, 0, 0), 0, 0, 0},
        {color32(255, 0, 255), 212, 254, 128},
        {color32(100, 50, 0), 21, 255, 50},
        {color32(200, 150, 100), 21, 121, 150},
    };
    for (const Case& c : cases) {
        int h, s, l;
        RGBToHSL(c.color, h, s, l);
        EXPECT_EQ(h, c.h) << std::hex << c.color;
        EXPECT_EQ(s, c.s) << std::hex << c.color;
        EXPECT_EQ(l, c.l) << std::hex << c.color;
    }
    EXPECT_EQ(HSLToRGB(0, 255, 128), color32(255, 1, 1));
    EXPECT_EQ(HSLToRGB(85, 255, 128), color32(1, 255, 1));
    EXPECT_EQ(HSLToRGB(33, 0, 77, 9), color32(77, 77, 77, 9));

    // A third of a turn takes red to green; alpha stays.
    Bitmap32 bitmap = filled(3, 2, color32(255, 0, 0, 99));
    ApplyHueSaturationLightness(bitmap, 120, 0, 0);
    EXPECT_EQ(bitmap.pixel(2, 1), color32(1, 255, 1, 99));
}

// The step on a few pixels, the values reckoned by hand from the byte-scale conversion (and
// checked with a separate script), not by the routines under test: (200, 150, 100) is hue 21,
// saturation 121, lightness 150; saturation -50 takes 121 to 60, and back m2 = 0.6851,
// m1 = 0.4913 give (175, 150, 125).
TEST(Pipeline, HueSaturationLightnessStepOnWorkedPixels)
{
    struct Case {
        Color32 pixel;
        int hue, saturation, lightness;
        Color32 expected;
    } cases[] = {
        {color32(200, 150, 100, 77), 0, -50, 0, color32(175, 150, 125, 77)},
        {color32(255, 0, 0), 120, 0, 0, color32(1, 255, 1)},
        {color32(30, 60, 90), -90, 0, 0, color32(30, 90, 30)}, // hue 149 moves by 191 - 255
        {color32(200, 150, 100), 0, 0, 40, color32(222, 192, 162)},
        {color32(10, 200, 40), 45, 30, -20, color32(0, 168, 154)},
    };
    for (const Case& c : cases) {
        Bitmap32 bitmap = filled(2, 1, c.pixel);
        ApplyHueSaturationLightness(bitmap, c.hue, c.saturation, c.lightness);
        EXPECT_EQ(bitmap.pixel(1, 0), c.expected)
            << std::hex << c.pixel << std::dec << " " << c.hue << " " << c.saturation << " "
            << c.lightness << ": " << std::hex << bitmap.pixel(1, 0);
    }
}

// The colour steps in their order on worked pixels: brightness 20 and contrast 10 (b = 51,
// c = 25), red shift -30 (-76), saturation -50 and lightness 10, then toning 1 (gray); a
// picture of one row has no inner pixels to sharpen. Reckoned from the ramps and conversions
// by hand and with a separate script: (200, 150, 100) becomes (232, 182, 132) by brightness
// and contrast, (163, 182, 132) by the shift, (169, 178, 156) by hue, saturation and
// lightness, and gray 173.
TEST(Pipeline, ColourStepsOnWorkedPixelsInTheirOrder)
{
    const Color32 pixels[3] = {color32(200, 150, 100), color32(30, 60, 90), color32(250, 10, 128)};
    const Color32 coloured[3]
        = {color32(169, 178, 156), color32(75, 104, 123), color32(162, 86, 151)};
    const int grays[3] = {173, 97, 116};
    TFBImageProperties p;
    p.Brightness = 20;
    p.Contrast = 10;
    p.RedShift = -30;
    p.SaturationShift = -50;
    p.LightnessShift = 10;
    p.Sharpness = 5;
    for (int toning : {0, 1}) {
        Bitmap32 bitmap = makeBitmap(3, 1, [&](int x, int) { return pixels[x]; });
        p.Toning = std::uint8_t(toning);
        ASSERT_TRUE(ApplyImageProperties(bitmap, p, 0));
        for (int x = 0; x < 3; ++x) {
            const Color32 expected
                = toning == 0 ? coloured[x] : color32(grays[x], grays[x], grays[x]);
            EXPECT_EQ(bitmap.pixel(x, 0), expected)
                << "toning " << toning << " pixel " << x << ": " << std::hex << bitmap.pixel(x, 0);
        }
    }
}

TEST(Pipeline, OrientationOnlyFlagTurnsAndStops)
{
    const Bitmap32 source = numbered(4, 2);
    Bitmap32 bitmap = source;
    TFBImageProperties p;
    p.Orientation = QStringLiteral("3012");
    p.Brightness = 50;
    p.Toning = 1;
    ASSERT_TRUE(ApplyImageProperties(bitmap, p, pfOrientationOnly));
    ASSERT_EQ(bitmap.width(), 2);
    ASSERT_EQ(bitmap.height(), 4);
    // A quarter turn clockwise: the source's bottom-left pixel comes to the top-left.
    EXPECT_EQ(bitmap.pixel(0, 0), source.pixel(0, 1));
    EXPECT_EQ(bitmap.pixel(1, 0), source.pixel(0, 0));
    EXPECT_EQ(bitmap.pixel(1, 3), source.pixel(3, 0));

    Bitmap32 untouched = source;
    ASSERT_TRUE(ApplyImageProperties(untouched, p, pfNoOrientation | pfOrientationOnly));
    EXPECT_TRUE(samePixels(untouched, source));
}

TEST(Pipeline, StepsRunInTheirFixedOrder)
{
    // Brightness before toning differs from toning before brightness on a coloured picture;
    // colour shift before hue, too.
    const Bitmap32 source
        = makeBitmap(16, 16, [](int x, int y) { return color32(x * 16, y * 16, 200 - x * 5); });
    TFBImageProperties p;
    p.Brightness = 30;
    p.Contrast = -20;
    p.RedShift = 25;
    p.BlueShift = -40;
    p.HueShift = 60;
    p.SaturationShift = -30;
    p.Toning = 2;
    p.Sharpness = 5;

    Bitmap32 expected = source;
    ApplySharpen(expected, 5);
    ApplyBrightnessContrast(expected, 30, -20);
    ApplyColorShift(expected, 25, 0, -40);
    ApplyHueSaturationLightness(expected, 60, -30, 0);
    ApplyToning(expected, 2);

    Bitmap32 bitmap = source;
    ASSERT_TRUE(ApplyImageProperties(bitmap, p, 0));
    EXPECT_TRUE(samePixels(bitmap, expected));
    EXPECT_FALSE(p.HasTransparency);
    EXPECT_EQ(bitmap.drawMode(), DrawMode::Opaque);

    Bitmap32 reversed = source;
    ApplyToning(reversed, 2);
    ApplyHueSaturationLightness(reversed, 60, -30, 0);
    ApplyColorShift(reversed, 25, 0, -40);
    ApplyBrightnessContrast(reversed, 30, -20);
    ApplySharpen(reversed, 5);
    EXPECT_FALSE(samePixels(bitmap, reversed));
}

TEST(Pipeline, MaskCutsThePictureToItsRectangle)
{
    EffectLibrary library;
    // Left column keeps (white), right column cuts (black), 2 x 2.
    library.writeMask(QStringLiteral("half"), QStringLiteral("square"),
        makeBitmap(2, 2, [](int x, int) { return x == 0 ? Color32White : Color32Black; }));
    const Bitmap32 source = filled(8, 6, color32(50, 60, 70));
    TFBImageProperties p;
    p.MaskFrame.Kind = mfSquareMask;
    p.MaskFrame.EffectName = QStringLiteral("half");
    p.MaskRect = Rect(2, 1, 6, 5);

    Bitmap32 bitmap = source;
    ASSERT_TRUE(ApplyImageProperties(bitmap, p, 0));
    EXPECT_TRUE(p.HasTransparency);
    EXPECT_EQ(bitmap.drawMode(), DrawMode::Blend);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool kept = x >= 2 && x < 4 && y >= 1 && y < 5;
            ASSERT_EQ(bitmap.pixel(x, y), withAlpha(color32(50, 60, 70), kept ? 255 : 0))
                << x << "," << y;
        }

    bitmap = source;
    p.MaskRect = TRect();
    ASSERT_TRUE(ApplyImageProperties(bitmap, p, 0));
    EXPECT_EQ(bitmap.pixel(4, 3), withAlpha(color32(50, 60, 70), 0));

    // Skipped by flag 1.
    bitmap = source;
    ASSERT_TRUE(ApplyImageProperties(bitmap, p, pfNoMaskFrame));
    EXPECT_TRUE(samePixels(bitmap, source));
    EXPECT_FALSE(p.HasTransparency);
}

TEST(Pipeline, ColourMaskFillsTheCutAwayPartAndABorder)
{
    EffectLibrary library;
    library.writeMask(QStringLiteral("hole"), QStringLiteral("square"), filled(2, 2, Color32White));
    TFBImageProperties p;
    p.MaskFrame.Kind = mfSquareMask;
    p.MaskFrame.EffectName = QStringLiteral("hole");
    p.MaskFrame.UseColor = true;
    p.MaskFrame.Color = color32(255, 0, 0);
    p.MaskFrame.FrameWidth = 25.4f; // one inch ...
    p.MaskFrame.Resolution = 1; // ... at one pixel per inch: a border of 1 pixel
    p.MaskFrame.ScaleFactor = 1.0f;
    p.MaskRect = Rect(0, 0, 8, 8);
    Bitmap32 bitmap = filled(8, 8, color32(0, 0, 200));
    ASSERT_TRUE(ApplyImageProperties(bitmap, p, 0));
    // The 4 x 4 picture (2 x 2 mask plus a border of 1) stretched over 8 x 8: a red ring two
    // pixels wide around the untouched photo.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool border = x < 2 || x >= 6 || y < 2 || y >= 6;
            const Color32 expected
                = border ? color32(254, 0, 0) : color32(0, 0, 200); // t + floor(255 (v - t) / 256)
            ASSERT_EQ(bitmap.pixel(x, y), expected) << x << "," << y;
        }
    EXPECT_FALSE(p.HasTransparency);

    // A damaged settings file asking for a border wider than any picture fails the step.
    for (float width : {1e30f, 2e9f * 25.4f}) {
        p.MaskFrame.FrameWidth = width;
        Bitmap32 photo = filled(8, 8, color32(0, 0, 200));
        EXPECT_FALSE(ApplyImageProperties(photo, p, 0)) << width;
    }
}

TEST(Pipeline, MissingFramesFailAndTheFrameEngineGetsItsArguments)
{
    EffectLibrary library;
    LogCapture log;
    const Bitmap32 source = filled(4, 4, color32(9, 9, 9));
    TFBImageProperties p;
    p.MaskFrame.Kind = mfFrame;
    p.MaskFrame.EffectName = QStringLiteral("gold");
    Bitmap32 bitmap = source;
    // No frame file: the run fails instead of showing the photo without its frame.
    EXPECT_FALSE(ApplyImageProperties(bitmap, p, 0));
    EXPECT_TRUE(samePixels(bitmap, source));
    ASSERT_EQ(log.lines.size(), 1);
    EXPECT_TRUE(log.lines[0].contains(QStringLiteral("gold")));

    // The frame engine gets the rectangle and the unrounded width.
    TRect seenRect;
    double seenWidth = 0;
    TFrameEffectServices services;
    services.ApplyFrame = [&](Bitmap32&, const QString&, const TRect& rect, Color32, double width) {
        seenRect = rect;
        seenWidth = width;
    };
    SetFrameEffectServices(services);
    p.MaskRect = Rect(1, 1, 3, 4);
    p.MaskFrame.FrameWidth = 1.0f;
    p.MaskFrame.Resolution = 254;
    p.MaskFrame.ScaleFactor = 1.5f;
    EXPECT_TRUE(ApplyImageProperties(bitmap, p, 0));
    EXPECT_EQ(seenRect, Rect(1, 1, 3, 4));
    EXPECT_NEAR(seenWidth, 15.0, 1e-9);
    SetFrameEffectServices({});
    bitmap = source;

    // A mask whose picture is missing ends the run with false.
    p.MaskFrame.Kind = mfRoundMask;
    p.MaskFrame.EffectName = QStringLiteral("nowhere");
    EXPECT_FALSE(ApplyImageProperties(bitmap, p, 0));

    // A name that reaches out of the effects folder is no effect at all.
    library.writeMask(QStringLiteral("cut"), QStringLiteral("square"), filled(1, 1, Color32Black));
    p.MaskFrame.EffectName = QStringLiteral("../effects/cut");
    bitmap = source;
    EXPECT_TRUE(ApplyImageProperties(bitmap, p, 0));
    EXPECT_TRUE(samePixels(bitmap, source));
}
