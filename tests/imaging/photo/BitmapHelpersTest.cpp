/*
 * Checks the photo helpers that work on a bitmap's pixels: 3x3 convolution, proportional fitting,
 * checkerboard filling, cropping, resizing, fitted drawing and the per-pixel blend functions. Most
 * helpers change the bitmap they are given, so a test copies or refills it first and compares the
 * result with that copy or with numbers worked out by hand. Rounding and limiting are pinned to
 * the exact level, so a change from truncation to rounding shows up as a failure.
 */
#include "imaging/photo/BitmapHelpers.h"
#include "imaging/photo/BlendModes.h"
#include "imaging/photo/Convolution.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QRect>

#include <cmath>

using namespace albumen;

namespace {

// Gives neighbouring pixels different colours, so a shifted or swapped pixel is noticed, and an
// alpha of 200, so a lost alpha is too. Red stays within a byte up to x = 8 and green up to y = 6;
// tests that compare exact colours should keep to such sizes.
Bitmap32 ramp(int w, int h)
{
    Bitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.setPixel(x, y, color32(x * 30, y * 40, (x * 7 + y * 13) & 0xFF, 200));
    return b;
}

} // namespace

TEST(Convolution, TinyBitmapsStayAndBordersStay)
{
    // A 3x3 kernel needs a neighbour on each side, so a bitmap less than 3 pixels wide or high has
    // no inner pixel and must come back unchanged.
    for (QSize s : {QSize(2, 5), QSize(5, 2), QSize(1, 1)}) {
        Bitmap32 b = ramp(s.width(), s.height());
        const Bitmap32 before = b;
        BlurNeighbours(b);
        Convolve3x3Float({1, 1, 1, 1, 1, 1, 1, 1, 1}, b, 9, 0);
        EXPECT_EQ(b.image(), before.image());
    }
    // 5 x 4 leaves inner pixels at x = 1..3 and y = 1..2, the ranges of the loops below.
    Bitmap32 b = ramp(5, 4);
    const Bitmap32 before = b;
    BlurNeighbours(b);
    for (int x = 0; x < 5; ++x) {
        EXPECT_EQ(b.pixel(x, 0), before.pixel(x, 0));
        EXPECT_EQ(b.pixel(x, 3), before.pixel(x, 3));
    }
    // Inner pixels: the mean of the eight neighbours, truncated; alpha kept.
    for (int y = 1; y < 3; ++y)
        for (int x = 1; x < 4; ++x) {
            int sum = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (dx || dy)
                        sum += int(redOf(before.pixel(x + dx, y + dy)));
            // Eight neighbours of weight 2 over a divisor of 16. At (1, 1) the reds are three of
            // 0, two of 30 and three of 60: sum 240, and 240 * 2 / 16 = 30.
            EXPECT_EQ(int(redOf(b.pixel(x, y))), sum * 2 / 16);
            EXPECT_EQ(alphaOf(b.pixel(x, y)), 200u);
        }
}

TEST(Convolution, IntegerDivisionTruncatesTowardsZeroAndZeroDivisorCountsAsOne)
{
    // The smallest bitmap with an inner pixel: only (1, 1) is computed.
    Bitmap32 b(3, 3);
    b.clear(color32(7, 100, 0));
    // Centre weight -1 only: sum = -7 for red. -7 div 2 = -3 (not -4), + bias 10 = 7.
    Convolve3x3({0, 0, 0, 0, -1, 0, 0, 0, 0}, 2, b, 10);
    EXPECT_EQ(redOf(b.pixel(1, 1)), 7u);
    EXPECT_EQ(greenOf(b.pixel(1, 1)), 0u); // -100 div 2 + 10 = -40: limited to 0

    // The call above wrote its result into the centre, so the bitmap is filled again before each
    // new kernel.
    b.clear(color32(7, 100, 0));
    // With the divisor 0 taken as 1, red is 7 * 3 = 21 and green 100 * 3 = 300, limited to 255.
    Convolve3x3({0, 0, 0, 0, 3, 0, 0, 0, 0}, 0, b, 0);
    EXPECT_EQ(redOf(b.pixel(1, 1)), 21u);
    EXPECT_EQ(greenOf(b.pixel(1, 1)), 255u);

    // Float form rounds half to even: 5 / 2 = 2.5 -> 2, 7 / 2 = 3.5 -> 4.
    b.clear(color32(5, 7, 0));
    // The float form takes the bitmap before the divisor and bias; the integer form takes the
    // divisor first.
    Convolve3x3Float({0, 0, 0, 0, 1, 0, 0, 0, 0}, b, 2, 0);
    EXPECT_EQ(redOf(b.pixel(1, 1)), 2u);
    EXPECT_EQ(greenOf(b.pixel(1, 1)), 4u);
    b.clear(color32(5, 7, 0));
    Convolve3x3Float({0, 0, 0, 0, 1, 0, 0, 0, 0}, b, 0, 0.5f);
    EXPECT_EQ(redOf(b.pixel(1, 1)), 6u); // 5.5 -> 6
}

TEST(BitmapMisc, FitSizeProportional)
{
    // The side that is tighter against the box decides the scale: 400 to 200 halves both sides,
    // giving 150 for the height.
    EXPECT_EQ(FitSizeProportional(400, 300, 200, 200), QSize(200, 150));
    EXPECT_EQ(FitSizeProportional(300, 400, 200, 200), QSize(150, 200));
    // A zero or negative source side has no proportions to keep; the answer is the invalid size
    // (-1, -1).
    EXPECT_EQ(FitSizeProportional(0, 300, 200, 200), QSize(-1, -1));
    EXPECT_EQ(FitSizeProportional(300, -1, 200, 200), QSize(-1, -1));
    // A picture that already touches the box on one side keeps its size, while the 3 x 2 one
    // below, which touches neither, is enlarged.
    EXPECT_EQ(FitSizeProportional(5, 2, 5, 5), QSize(5, 2));
    EXPECT_EQ(FitSizeProportional(4, 5, 10, 5), QSize(4, 5));
    EXPECT_EQ(FitSizeProportional(3, 2, 5, 5), QSize(5, 3)); // 3.333 -> 3
    EXPECT_EQ(FitSizeProportional(2, 4, 5, 5), QSize(2, 5)); // 2.5 -> 2 (half to even)
    EXPECT_EQ(FitSizeProportional(6, 4, 3, 3), QSize(3, 2));
}

TEST(BitmapMisc, CheckerboardStartsWithTheSecondColour)
{
    // A cell takes the second colour where its column plus row is even, so (0, 0) and (4, 4) match
    // and (4, 0) and (0, 4) do not.
    Bitmap32 b(10, 10);
    FillCheckerboard(b, 1, 2, 3); // 4-pixel cells
    EXPECT_EQ(b.pixel(0, 0), 2u);
    EXPECT_EQ(b.pixel(3, 3), 2u);
    EXPECT_EQ(b.pixel(4, 0), 1u);
    EXPECT_EQ(b.pixel(0, 4), 1u);
    EXPECT_EQ(b.pixel(4, 4), 2u);
    FillCheckerboard(b, 1, 2, 1); // 1-pixel cells
    EXPECT_EQ(b.pixel(0, 0), 2u);
    EXPECT_EQ(b.pixel(1, 0), 1u);
    EXPECT_EQ(b.pixel(1, 1), 2u);
}

TEST(BitmapMisc, CropClampsAndKeepsSettings)
{
    Bitmap32 b = ramp(6, 4);
    b.setDrawMode(DrawMode::Blend);
    b.setMasterAlpha(90);
    b.setStretchFilter(StretchFilter::Spline);
    const Bitmap32 original = b;

    // A negative origin moves to 0 without shortening the crop: x = -3 becomes 0 and the width
    // stays 2.
    CropBitmap32(b, -3, 1, 2, 2);
    ASSERT_EQ(b.width(), 2);
    EXPECT_EQ(b.pixel(0, 0), original.pixel(0, 1));
    EXPECT_EQ(b.pixel(1, 1), original.pixel(1, 2)); // translucent pixels survive the crop
    EXPECT_EQ(b.drawMode(), DrawMode::Blend);
    EXPECT_EQ(b.masterAlpha(), 90u);
    EXPECT_EQ(b.stretchFilter(), StretchFilter::Spline);

    // An origin beyond the width moves to width - crop width - 1.
    b = original;
    // Here 6 - 2 - 1 = 3, so the crop starts at column 3, not at column 4 where it would touch the
    // right edge.
    CropBitmap32(b, 6, 0, 2, 2);
    EXPECT_EQ(b.pixel(0, 0), original.pixel(3, 0));
    // Parts beyond the source stay transparent.
    b = original;
    // Only the source's last pixel, (5, 3), falls inside this 3 x 3 crop.
    CropBitmap32(b, 5, 3, 3, 3);
    EXPECT_EQ(b.pixel(0, 0), original.pixel(5, 3));
    EXPECT_EQ(b.pixel(1, 0), 0u);

    b = original;
    // The rectangle form is limited to the picture, so an oversized one changes nothing, and one
    // without area empties the bitmap.
    CropBitmap32ToRect(b, Rect(-5, -5, 100, 100));
    EXPECT_EQ(b.image(), original.image());
    CropBitmap32ToRect(b, Rect(2, 2, 2, 2));
    EXPECT_TRUE(b.empty());
    b = original;
    CropBitmap32ToRect(b, Rect(1, 1, 4, 3)); // right and bottom exclusive
    EXPECT_EQ(b.width(), 3);
    EXPECT_EQ(b.height(), 2);
    EXPECT_EQ(b.pixel(0, 0), original.pixel(1, 1));
}

// A bitmap that shares its pixels with no other is cut where it lies; one that shares them is
// cut into pixels of its own. Either way every pixel is its source's, the sharer keeps its own,
// and photo-sized pixels (kept and handed out again between steps) outlive the bitmap they came
// from.
TEST(BitmapMisc, CutsOfOwnAndSharedPixels)
{
    struct Case {
        const char* what;
        int w, h;
        bool shared;
        QRect cut;
    };
    // The cuts lie wholly inside their sources (301 + 2100 = 2401 of 2600 columns), so QImage's
    // own copy can serve as the expected result.
    const Case cases[] = {
        {"small, own pixels", 9, 7, false, QRect(2, 1, 5, 4)},
        {"small, shared", 9, 7, true, QRect(2, 1, 5, 4)},
        {"one row at the bottom right", 9, 7, false, QRect(8, 6, 1, 1)},
        {"photo-sized, own pixels", 2600, 1700, false, QRect(301, 77, 2100, 1500)},
        {"photo-sized, shared", 2600, 1700, true, QRect(301, 77, 2100, 1500)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bitmap32 b;
        b.setSizeUninitialised(c.w, c.h);
        for (int y = 0; y < c.h; ++y) {
            Color32* row = b.scanLine(y);
            // Blue carries the high bits of x and y, so no two pixels are alike even in the large
            // picture: (301, 77) gets red 45, green 77, blue 1. The loop must fill the whole
            // bitmap because its memory starts uninitialised.
            for (int x = 0; x < c.w; ++x)
                row[x] = color32(x & 0xFF, y & 0xFF, (x >> 8) + (y >> 8) * 16, 200);
        }
        // Holding this second handle is what makes the pixels shared; otherwise it is an empty
        // bitmap and b stays the sole owner.
        const Bitmap32 before = c.shared ? b : Bitmap32();
        // Taken before the crop, and a deep copy, so it does not count as another sharer of b's
        // pixels.
        const QImage expected = b.image().copy(c.cut);
        CropBitmap32(b, c.cut.x(), c.cut.y(), c.cut.width(), c.cut.height());
        ASSERT_EQ(b.width(), c.cut.width());
        ASSERT_EQ(b.height(), c.cut.height());
        EXPECT_EQ(b.image(), expected);
        if (c.shared) {
            EXPECT_EQ(before.pixel(0, 0), color32(0, 0, 0, 200)); // the sharer is not cut
        }
        // A copy of the cut lives on after the cut bitmap and the next photo-sized picture.
        QImage kept = b.image();
        // Dropping b and then filling a bitmap of the original size would overwrite the kept
        // pixels if their memory had been handed out again too early.
        b = Bitmap32();
        Bitmap32 next;
        next.setSizeUninitialised(c.w, c.h);
        next.clear(0xFF123456u);
        EXPECT_EQ(kept, expected);
    }
}

TEST(BitmapMisc, ResizeAndFittedDraw)
{
    Bitmap32 b = ramp(40, 20);
    ResizeBitmap32(b, 10, 7, StretchFilter::Lanczos);
    EXPECT_EQ(b.width(), 10);
    EXPECT_EQ(b.height(), 7);
    EXPECT_EQ(b.stretchFilter(), StretchFilter::Lanczos);

    Bitmap32 source(40, 20);
    source.clear(0xFF0000FFu);
    source.setMasterAlpha(128);
    source.setStretchFilter(StretchFilter::Nearest);
    Bitmap32 target;
    // 40 x 20 fitted to 10 gives 10 x 5. The source must come back with its own filter and draw
    // mode, though it was drawn with another filter and blended.
    DrawBitmap32Fitted(target, source, 10, StretchFilter::Linear, 10);
    EXPECT_EQ(target.width(), 10);
    EXPECT_EQ(target.height(), 5);
    // Half-transparent blue over the checkerboard: the grey cell and the white cell differ.
    EXPECT_EQ(target.pixel(0, 0), blendPixel(0xFF0000FFu, 0xFFCCCCCCu, 128));
    EXPECT_EQ(target.pixel(4, 0), blendPixel(0xFF0000FFu, 0xFFFFFFFFu, 128));
    EXPECT_EQ(source.stretchFilter(), StretchFilter::Nearest);
    EXPECT_EQ(source.drawMode(), DrawMode::Opaque);
}

TEST(BlendModes, SetAlphaAndTint)
{
    Color32 t = 0x00123456u;
    // Only the alpha byte changes; the target's colour 123456 survives both calls.
    PixelCombineSetAlpha(0x00FFFFFFu, t, 0);
    EXPECT_EQ(t, 0xFF123456u);
    PixelCombineSetAlpha(0xFF000000u, t, 255);
    EXPECT_EQ(t, 0x00123456u);

    t = 0x40123456u;
    // A source alpha of 0 adds no colour, yet the target still becomes opaque.
    PixelCombineTint(0x00FFFFFFu, t, 255);
    EXPECT_EQ(t, 0xFF123456u);
    t = 0x40000000u;
    // The master alpha of 0 does not weaken the tint: the weight is the source's own alpha, 128.
    PixelCombineTint(0x80FF0000u, t, 0);
    EXPECT_EQ(t, color32(127, 0, 0, 255)); // 0 + floor(128 * 255 / 256)
    t = color32(200, 0, 0, 10);
    // Floor matters here: -199.2 goes to -200 and red reaches 0, where truncation would leave 1.
    PixelCombineTint(0xFF000000u, t, 0);
    EXPECT_EQ(t, color32(0, 0, 0, 255)); // 200 + floor(255 * -200 / 256) = 200 - 200
}

TEST(BlendModes, DarkenAndMultiplyFollowTheirFormulas)
{
    // Moves tc towards the target by w / 256, rounding down also for negative steps: from 100 to
    // 30 with w = 254 the step is -69.45, taken as -70.
    auto reference = [](unsigned tc, unsigned target, int w) {
        return unsigned(int(tc) + int(std::floor(double(int(target) - int(tc)) * w / 256.0)));
    };
    for (unsigned alpha : {0u, 1u, 128u, 255u})
        for (unsigned master : {0u, 100u, 255u}) {
            // Red and blue are darker in the source and green in the target, so Darken has to
            // choose per channel.
            const Color32 f = color32(30, 200, 128, alpha);
            const Color32 start = color32(100, 50, 255, 77);
            // Both alphas combine into one weight: 128 and 100 give 50, while 1 and 255 give 0 and
            // leave the colour as it was.
            const int w = int(alpha * master) >> 8;
            Color32 t = start;
            PixelCombineDarken(f, t, master);
            EXPECT_EQ(t,
                color32(reference(100, 30, w), reference(50, 50, w), reference(255, 128, w), 77));
            t = start;
            PixelCombineMultiply(f, t, master);
            EXPECT_EQ(t,
                color32(reference(100, 100 * 30 / 256, w), reference(50, 50 * 200 / 256, w),
                    reference(255, 255 * 128 / 256, w), 77));
        }
}

TEST(BlendModes, WorkAsACustomDrawMode)
{
    Bitmap32 overlay(2, 1);
    overlay.clear(color32(128, 128, 128, 255));
    overlay.setDrawMode(DrawMode::Custom);
    overlay.setPixelCombine(PixelCombineMultiply);
    Bitmap32 page(2, 1);
    page.clear(color32(200, 100, 0));
    overlay.drawTo(page, 0, 0);
    Color32 expected = color32(200, 100, 0);
    // The expected value comes from the same function, so this checks that drawing calls it with
    // the overlay as source, the page as target and a master alpha of 255.
    PixelCombineMultiply(color32(128, 128, 128, 255), expected, 255);
    EXPECT_EQ(page.pixel(1, 0), expected);
}
