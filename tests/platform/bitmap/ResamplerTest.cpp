/*
 * Checks resampled() by comparing its pixels with values known in advance: a constant colour, a
 * white rim, hand-worked small rows, or a slow floating-point Lanczos computed here. The reference
 * builds a list of source pixels and weights per target pixel for each axis, and the test combines
 * the two lists into one sum per colour channel. The last test compares the library with itself,
 * setting single rows from resampleInto() against the whole picture. The tests share no state, and
 * their input is the same on each run.
 */
#include "platform/bitmap/Bitmap32.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

using namespace albumen;

namespace {

// The constant-colour and edge tests loop over this list, so a filter missing here goes unchecked
// by them.
const StretchFilter AllFilters[]
    = {StretchFilter::Nearest, StretchFilter::Draft, StretchFilter::Linear, StretchFilter::Cosine,
        StretchFilter::Spline, StretchFilter::Lanczos, StretchFilter::Mitchell};

// Lanczos-3 written out here, apart from the library's kernel table.
double lanczos3(double x)
{
    x = std::fabs(x);
    // At zero the formula below would divide 0 by 0 and give NaN; its limit there is 1.
    if (x < 1e-12)
        return 1.0;
    if (x >= 3.0)
        return 0.0;
    const double p = std::numbers::pi * x;
    return 3.0 * std::sin(p) * std::sin(p / 3.0) / (p * p);
}

// One axis of a plain floating-point resampler: pixel centres at i + 0.5, kernel widened by
// the scale when shrinking, edge pixels repeated, weights normalised.
std::vector<std::vector<std::pair<int, double>>> referenceWeights(int from, int to)
{
    // Source pixels per target pixel: 173 to 61 gives about 2.84, so the kernel reaches 3 * 2.84,
    // about 8.5 source pixels, to each side. Enlarging gives a scale below 1, and the kernel keeps
    // its reach of 3.
    const double scale = double(from) / to;
    const double widen = std::max(1.0, scale);
    std::vector<std::vector<std::pair<int, double>>> result(to);
    for (int i = 0; i < to; ++i) {
        const double centre = (i + 0.5) * scale;
        double sum = 0;
        std::vector<double> w(from, 0.0);
        // The range runs one pixel past the kernel on both sides; the surplus taps cost nothing,
        // as lanczos3 returns 0 from 3 on.
        for (int j = int(std::floor(centre - 3 * widen)) - 1;
             j <= int(std::ceil(centre + 3 * widen)) + 1; ++j) {
            const double k = lanczos3((j + 0.5 - centre) / widen);
            // Taps beyond the border land on the edge pixel, so one entry can collect several and
            // must add, not assign.
            w[std::clamp(j, 0, from - 1)] += k;
            sum += k;
        }
        for (int j = 0; j < from; ++j)
            if (w[j] != 0)
                result[i].push_back({j, w[j] / sum});
    }
    return result;
}

} // namespace

TEST(Resampler, ConstantStaysConstantUnderEveryFilter)
{
    // Four different bytes, so swapped channels would show as well as a drift in value.
    const Color32 colour = 0xC8346A9Eu;
    Bitmap32 source(61, 47);
    source.clear(colour);
    // 7x200 shrinks one axis while enlarging the other, and 400x3 does the reverse.
    const QSize sizes[] = {{13, 9}, {61, 47}, {150, 100}, {7, 200}, {1, 1}, {400, 3}};
    for (StretchFilter f : AllFilters)
        for (QSize s : sizes) {
            const Bitmap32 out = resampled(source, s, f);
            ASSERT_EQ(out.width(), s.width());
            for (int y = 0; y < out.height(); ++y)
                for (int x = 0; x < out.width(); ++x)
                    ASSERT_EQ(out.pixel(x, y), colour)
                        << int(f) << " " << s.width() << "x" << s.height();
        }
}

TEST(Resampler, LanczosShrinkMatchesAnIndependentReference)
{
    // A pattern with edges, gradients and noise, shrunk by a non-integer factor.
    Bitmap32 source(173, 131);
    std::mt19937 random(7);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x) {
            // Squares of 9 pixels: x=9, y=0 gives 1 and so 230, while x=9, y=9 gives 0 and so 20.
            const unsigned checker = ((x / 9) ^ (y / 9)) & 1 ? 230 : 20;
            source.setPixel(x, y, color32(checker, (x * 255) / 172, random() & 0xFF, 255));
        }
    // The last size enlarges, which covers the unwidened kernel too.
    for (QSize target : {QSize(61, 47), QSize(100, 80), QSize(260, 200)}) {
        const Bitmap32 out = resampled(source, target, StretchFilter::Lanczos);
        const auto wx = referenceWeights(source.width(), target.width());
        const auto wy = referenceWeights(source.height(), target.height());
        for (int y = 0; y < target.height(); ++y)
            for (int x = 0; x < target.width(); ++x)
                for (int shift : {0, 8, 16, 24}) {
                    double value = 0;
                    for (auto [sy, ky] : wy[y])
                        for (auto [sx, kx] : wx[x])
                            value += ky * kx * double((source.pixel(sx, sy) >> shift) & 0xFF);
                    // Lanczos has negative lobes, so sums near hard edges can leave 0..255 and
                    // need the clamp.
                    const int expected = std::clamp(int(std::floor(value + 0.5)), 0, 255);
                    const int got = int((out.pixel(x, y) >> shift) & 0xFF);
                    ASSERT_LE(std::abs(got - expected), 1) << x << "," << y << " channel " << shift;
                }
    }
}

TEST(Resampler, EdgesDoNotDarken)
{
    // Taps beyond the border repeat the edge: a white picture keeps a white rim in every
    // filter, enlarged and shrunk (padding with black would darken it).
    Bitmap32 source(40, 30);
    source.clear(0xFFFFFFFFu);
    for (StretchFilter f : AllFilters)
        for (QSize s : {QSize(97, 71), QSize(17, 11)}) {
            const Bitmap32 out = resampled(source, s, f);
            for (int y : {0, s.height() - 1})
                for (int x = 0; x < s.width(); ++x)
                    ASSERT_EQ(out.pixel(x, y), 0xFFFFFFFFu) << int(f);
            for (int x : {0, s.width() - 1})
                for (int y = 0; y < s.height(); ++y)
                    ASSERT_EQ(out.pixel(x, y), 0xFFFFFFFFu) << int(f);
        }
}

TEST(Resampler, NearestPicksCentres)
{
    Bitmap32 source(4, 1);
    // Each pixel holds its own index, so an output value tells which source pixel was picked.
    for (int x = 0; x < 4; ++x)
        source.setPixel(x, 0, Color32(x));
    const Bitmap32 up = resampled(source, QSize(8, 1), StretchFilter::Nearest);
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(up.pixel(x, 0), Color32(x / 2));
    const Bitmap32 down = resampled(source, QSize(2, 1), StretchFilter::Nearest);
    // The centre falls at 0.5 * 2 = 1.0, right on the border of pixels 0 and 1; the right-hand one
    // is expected.
    EXPECT_EQ(down.pixel(0, 0), 1u);
    EXPECT_EQ(down.pixel(1, 0), 3u);
}

TEST(Resampler, DraftAveragesWhenShrinking)
{
    // Each target pixel covers a 2x2 block of one colour, so any mixing across the middle would
    // change the exact values.
    Bitmap32 source(4, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            source.setPixel(x, y, color32(x < 2 ? 0 : 200, 0, 0));
    const Bitmap32 out = resampled(source, QSize(2, 1), StretchFilter::Draft);
    EXPECT_EQ(out.pixel(0, 0), color32(0, 0, 0));
    EXPECT_EQ(out.pixel(1, 0), color32(200, 0, 0));
}

TEST(Resampler, LargeJobsSplitAcrossThreadsGiveTheSameResult)
{
    // Enough work to run in parallel; every band must meet its neighbours seamlessly.
    Bitmap32 source(900, 700);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            source.setPixel(x, y, color32(x & 0xFF, y & 0xFF, (x + y) & 0xFF));
    const Bitmap32 whole = resampled(source, QSize(500, 389), StretchFilter::Lanczos);
    Bitmap32 rows(500, 1);
    for (int y : {0, 95, 96, 97, 200, 388}) {
        // Row y of the full-size result lands in row 0 of the buffer, which each pass reuses. The
        // match must be exact, without the tolerance of the reference test.
        resampleInto(source, source.boundsRect(), QSize(500, 389), QRect(0, y, 500, 1),
            StretchFilter::Lanczos, rows.bits(), 500);
        for (int x = 0; x < 500; ++x)
            ASSERT_EQ(rows.pixel(x, 0), whole.pixel(x, y)) << x << "," << y;
    }
}
