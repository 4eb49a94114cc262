#include "PhotoTestSupport.h"

#include "imaging/photo/RetouchFilters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

using namespace albumen;
using namespace albumen::phototest;

namespace {

// A gray picture with a red disc of radius 6 centred at (cx, cy).
Bitmap32 redEyePicture(int width, int height, int cx, int cy)
{
    return makeBitmap(width, height, [=](int x, int y) {
        const int dx = x - cx, dy = y - cy;
        return dx * dx + dy * dy <= 36 ? color32(200, 40, 50) : color32(120, 116, 110);
    });
}

// Gray 100 with deterministic noise of +/-5 in red, green and blue.
Bitmap32 noisyGray(int width, int height, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> noise(-5, 5);
    return makeBitmap(width, height, [&](int, int) {
        return color32(100 + noise(random), 100 + noise(random), 100 + noise(random));
    });
}

// Standard deviation of the red channel inside a margin.
double noiseLevel(const Bitmap32& bitmap, int margin)
{
    double sum = 0, squares = 0;
    int n = 0;
    for (int y = margin; y < bitmap.height() - margin; ++y)
        for (int x = margin; x < bitmap.width() - margin; ++x) {
            const double v = redOf(bitmap.pixel(x, y));
            sum += v;
            squares += v * v;
            ++n;
        }
    const double mean = sum / n;
    return std::sqrt(squares / n - mean * mean);
}

} // namespace

TEST(RetouchFilters, RedEyeOnARedDisc)
{
    const Bitmap32 source = redEyePicture(40, 30, 20, 15);
    Bitmap32 bitmap = source;
    RemoveRedEye(bitmap, Rect(12, 7, 29, 24));
    int corrected = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const Color32 before = source.pixel(x, y), after = bitmap.pixel(x, y);
            if (redOf(before) == 200 && x >= 13 && x <= 27 && y >= 8 && y <= 22) {
                // Inside the disc, away from the blurred mask's outer edge: red falls to max(green,
                // blue).
                if (std::abs(x - 20) <= 4 && std::abs(y - 15) <= 4) {
                    EXPECT_EQ(after, color32(50, 40, 50)) << x << "," << y;
                    ++corrected;
                }
            } else if (redOf(before) != 200) {
                EXPECT_EQ(after, before) << x << "," << y; // gray: green and blue too near red
            }
        }
    EXPECT_GT(corrected, 40);

    // A rectangle at the corner is clamped; nothing outside the picture is touched.
    Bitmap32 corner = redEyePicture(20, 20, 2, 2);
    TRect rect = Rect(-5, -5, 4, 4);
    const Bitmap32 mask = RedEyeMask(rect, corner);
    EXPECT_EQ(rect, Rect(0, 0, 6, 6));
    EXPECT_EQ(mask.width(), 6);
    RemoveRedEye(corner, Rect(-5, -5, 4, 4));
    EXPECT_EQ(corner.pixel(1, 1), color32(50, 40, 50));
    EXPECT_EQ(corner.pixel(15, 15), color32(120, 116, 110));
}

TEST(RetouchFilters, RedEyeLeavesNearlyGrayAndBlackRedAlone)
{
    // Red 0, and green at 0.95 of red, stay; green at 0.5 of red is corrected.
    Bitmap32 bitmap = makeBitmap(12, 12, [](int x, int) {
        return x < 4 ? color32(0, 0, 0) : x < 8 ? color32(200, 190, 0) : color32(200, 100, 0);
    });
    const Bitmap32 source = bitmap;
    RemoveRedEye(bitmap, Rect(0, 0, 12, 12));
    EXPECT_EQ(bitmap.pixel(1, 5), source.pixel(1, 5));
    EXPECT_EQ(bitmap.pixel(6, 5), source.pixel(6, 5));
    EXPECT_EQ(bitmap.pixel(10, 5), color32(100, 100, 0));
}

TEST(RetouchFilters, GaussianWeightsAndSort)
{
    EXPECT_EQ(GaussianWeights(2.0f).size(), 3u);
    EXPECT_EQ(GaussianWeights(2.5f).size(), 4u);
    const auto w = GaussianWeights(3.0f);
    EXPECT_GT(w[0], w[1]);
    EXPECT_GT(w[2], w[3]);

    std::uint8_t bytes[] = {9, 3, 200, 3, 0, 255, 17, 17, 1};
    SortBytes(bytes, 0, 8);
    EXPECT_TRUE(std::is_sorted(std::begin(bytes), std::end(bytes)));
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[8], 255);
}

TEST(RetouchFilters, ReduceNoiseSmoothsNoiseButKeepsEdges)
{
    const Bitmap32 noisy = noisyGray(60, 60, 7);
    Bitmap32 bitmap = noisy;
    ASSERT_TRUE(ReduceNoise(bitmap, 3.0f));
    EXPECT_LT(noiseLevel(bitmap, 3), noiseLevel(noisy, 3) * 0.6);

    Bitmap32 edge = makeBitmap(20, 10,
        [](int x, int) { return x < 10 ? color32(100, 100, 100) : color32(120, 120, 120); });
    const Bitmap32 edgeBefore = edge;
    ASSERT_TRUE(ReduceNoise(edge, 4.0f));
    EXPECT_TRUE(samePixels(edge, edgeBefore));

    Bitmap32 unchanged = noisy;
    ReduceNoise(unchanged, 0.0f);
    EXPECT_TRUE(samePixels(unchanged, noisy));
    // A wider threshold lets the edge blur.
    ReduceNoise(edge, 4.0f, 30);
    EXPECT_GT(redOf(edge.pixel(9, 5)), 100u);
}

TEST(RetouchFilters, DespeckleRemovesSaltAndPepper)
{
    std::mt19937 random(3);
    Bitmap32 bitmap = makeBitmap(50, 40, [&](int, int) {
        const int r = int(random() % 100);
        return r < 5 ? color32(255, 255, 255) : r < 10 ? color32(0, 0, 0) : color32(90, 90, 90);
    });
    const Bitmap32 source = bitmap;
    ASSERT_TRUE(Despeckle(bitmap, 2, -1, 256));
    int speckles = 0, before = 0;
    for (int y = 2; y < 38; ++y)
        for (int x = 0; x < 50; ++x) {
            before += redOf(source.pixel(x, y)) != 90;
            speckles += redOf(bitmap.pixel(x, y)) != 90;
        }
    EXPECT_LT(speckles, before / 10);
    // Rows within the radius of the top and bottom stay as they were.
    for (int x = 0; x < 50; ++x) {
        EXPECT_EQ(bitmap.pixel(x, 0), source.pixel(x, 0));
        EXPECT_EQ(bitmap.pixel(x, 39), source.pixel(x, 39));
    }

    Bitmap32 wide = source, limited = source;
    Despeckle(wide, 40, 30, 200);
    Despeckle(limited, 15, 30, 200);
    EXPECT_TRUE(samePixels(wide, limited));

    Bitmap32 low = makeBitmap(30, 30, [&](int x, int y) { return source.pixel(x, y); });
    const Bitmap32 lowBefore = low;
    Despeckle(low, 15, -1, 256); // fewer than 31 rows
    EXPECT_TRUE(samePixels(low, lowBefore));
}

// The median rule pinned on a worked example, radius 1 (5 x 3 pixels, only the middle row is
// filtered; green and blue are flat, alpha opaque). Red of the rows:
//     10 200  30  40  50
//     60  70 250  90 100
//    110 120 130   5 150
// With every value admitted: x = 0 sees 6 values (10 60 70 110 120 200), n even: sample[3] =
// 110; x = 1 sees 9 (10 30 60 70 110 120 130 200 250), n odd: (sample[4] + sample[5]) div 2
// = 115; x = 2: 5 30 40 70 90 120 130 200 250 -> 105; x = 3: 5 30 40 50 90 100 130 150 250
// -> 95; x = 4: 5 40 50 90 100 150 -> 90.
// With black level 30 and white level 200 (values <= 30 and >= 200 left out): x = 0: 60 70 110
// 120 -> 110; x = 1: 60 70 110 120 130 -> 115; x = 2: 40 70 90 120 130 -> 105; x = 3: 40 50 90
// 100 130 150 -> 100; x = 4: 40 50 90 100 150 -> 95. Alpha 255 is then "bright" everywhere:
// fewer than two samples keep the value.
TEST(RetouchFilters, DespeckleMedianRuleOnAWorkedExample)
{
    const int red[3][5] = {{10, 200, 30, 40, 50}, {60, 70, 250, 90, 100}, {110, 120, 130, 5, 150}};
    const Bitmap32 source
        = makeBitmap(5, 3, [&](int x, int y) { return color32(red[y][x], 77, 150, 255); });
    struct Case {
        int black, white;
        int middle[5];
    } cases[] = {
        {-1, 256, {110, 115, 105, 95, 90}},
        {30, 200, {110, 115, 105, 100, 95}},
    };
    for (const Case& c : cases) {
        Bitmap32 bitmap = source;
        ASSERT_TRUE(Despeckle(bitmap, 1, c.black, c.white));
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(bitmap.pixel(x, 1), color32(c.middle[x], 77, 150, 255))
                << c.black << "/" << c.white << " at " << x;
            EXPECT_EQ(bitmap.pixel(x, 0), source.pixel(x, 0));
            EXPECT_EQ(bitmap.pixel(x, 2), source.pixel(x, 2));
        }
    }
}

// The filter byte by byte as the rule reads (window, levels, growing and shrinking radius),
// held against the filter on random pictures: the quick 3 x 3 path must give the same bytes,
// at the picture's edges too.
Bitmap32 despeckledByTheRule(const Bitmap32& source, int radius, int black, int white)
{
    Bitmap32 result = source;
    const int width = source.width(), height = source.height(), maxRadius = std::min(radius, 15);
    const auto byte = [&](int x, int y, int channel) {
        return int(reinterpret_cast<const std::uint8_t*>(source.scanLine(y))[x * 4 + channel]);
    };
    for (int y = maxRadius; y < height - maxRadius; ++y) {
        auto* out = reinterpret_cast<std::uint8_t*>(result.scanLine(y));
        int r = maxRadius;
        for (int j = 0; j < width * 4; ++j) {
            const int x = j / 4, channel = j % 4;
            std::vector<int> samples;
            int dark = 0, bright = 0;
            for (int wy = y - r; wy <= y + r; ++wy)
                for (int wx = std::max(0, x - r); wx <= std::min(width - 1, x + r); ++wx) {
                    const int v = byte(wx, wy, channel);
                    v <= black ? ++dark : v >= white ? ++bright : (samples.push_back(v), 0);
                }
            const int n = int(samples.size());
            if (n > 1) {
                std::sort(samples.begin(), samples.end());
                out[j] = std::uint8_t(
                    n % 2 ? (samples[n / 2] + samples[n / 2 + 1]) / 2 : samples[n / 2]);
            }
            if (dark < r && bright < r)
                r = std::max(1, r - 1);
            else if (r < maxRadius)
                ++r;
        }
    }
    return result;
}

TEST(RetouchFilters, DespeckleGivesTheRulesBytes)
{
    std::mt19937 random(11);
    const Bitmap32 source = makeBitmap(37, 23, [&](int, int) {
        return color32(random() % 256, random() % 256, random() % 256, 200 + random() % 56);
    });
    struct Case {
        int radius, black, white;
    } cases[] = {{1, -1, 256}, {2, -1, 256}, {4, -1, 256}, {1, 30, 200}, {3, 60, 180}};
    for (const Case& c : cases) {
        Bitmap32 bitmap = source;
        ASSERT_TRUE(Despeckle(bitmap, c.radius, c.black, c.white));
        EXPECT_TRUE(samePixels(bitmap, despeckledByTheRule(source, c.radius, c.black, c.white)))
            << c.radius << " " << c.black << "/" << c.white;
    }
}

TEST(RetouchFilters, CancelStopsWithinOneProgressStep)
{
    std::mt19937 random(5);
    const Bitmap32 source
        = makeBitmap(40, 101, [&](int, int) { return color32(random() % 256, 80, 80); });

    // Despeckle cancelled at 50 %: the rows before the cancelling report are filtered, the rest
    // untouched.
    {
        Bitmap32 bitmap = source;
        std::vector<int> reports;
        TScopedFilterProgress scope([&](int percent, bool& cancel) {
            reports.push_back(percent);
            cancel = percent >= 50;
        });
        EXPECT_FALSE(Despeckle(bitmap, 1, -1, 256));
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back(), 50);
        Bitmap32 full = source;
        SetFilterProgress({});
        Despeckle(full, 1, -1, 256);
        for (int y = 0; y < 101; ++y)
            for (int x = 0; x < 40; ++x)
                ASSERT_EQ(bitmap.pixel(x, y), y < 50 ? full.pixel(x, y) : source.pixel(x, y))
                    << x << "," << y;
    }
    EXPECT_FALSE(FilterProgress()); // the scope put back what was there

    // The noise reduction cancelled in its first pass reports nothing more and changes nothing.
    {
        Bitmap32 bitmap = source;
        int reports = 0;
        TScopedFilterProgress scope([&](int percent, bool& cancel) {
            ++reports;
            cancel = percent >= 20;
        });
        EXPECT_FALSE(ReduceNoise(bitmap, 2.0f));
        EXPECT_EQ(reports, 5); // 0, 5, 10, 15, 20 percent
        EXPECT_TRUE(samePixels(bitmap, source));
    }
    // One row high: no division by zero in the progress.
    Bitmap32 row = makeBitmap(9, 1, [](int x, int) { return color32(x * 20, 0, 0); });
    int seen = -1;
    TScopedFilterProgress scope([&](int percent, bool&) { seen = percent; });
    EXPECT_TRUE(ReduceNoise(row, 1.0f));
    EXPECT_GE(seen, 0);
}
