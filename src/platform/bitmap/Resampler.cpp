/*
 * Stretches 32-bit pictures in two passes, first along the rows and then down the columns, with
 * all weights in integer fixed point. resampleInto clips the request, then either copies single
 * pixels for Nearest or builds one table of weights per axis with computeContributions. Bands of
 * target rows then share those tables read-only: filterRow turns the source rows a band needs into
 * 16-bit intermediates, and filterColumns blends these into finished bytes. Each band has its own
 * intermediate buffer and writes only its own target rows, so bands need no locking. The tables
 * count from the clipped source rectangle, not from the bitmap.
 */
#include "platform/bitmap/Resampler.h"

#include "platform/bitmap/Bitmap32.h"
#include "platform/bitmap/ParallelRows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace albumen {

namespace {

// A weight of 1.0 is 16384, so 16 bits hold weights up to just under 2.0 and the negative ones of
// Lanczos and Mitchell.
constexpr int WeightBits = 14; // filter weights in 2.14 fixed point
// A full channel becomes 255 x 32 = 8160, which leaves a 16-bit value ample room for overshoot on
// either side.
constexpr int IntermediateBits = 5; // extra precision kept between the two passes
constexpr int HorizontalShift = WeightBits - IntermediateBits;
// Removes the weight bits of the second pass and the extra bits of the first together: a flat 200
// is 6400 between the passes and comes out as 200 again.
constexpr int VerticalShift = WeightBits + IntermediateBits;

double sinc(double x)
{
    // The formula would give 0/0 here; its limit is 1.
    if (x == 0.0)
        return 1.0;
    const double px = std::numbers::pi * x;
    return std::sin(px) / px;
}

// Which kernel serves a filter at a given scale (source pixels per target pixel).
StretchFilter effectiveFilter(StretchFilter filter, double scale)
{
    // A box no wider than one source pixel would merely pick pixels when enlarging, so linear
    // takes over. At scale 1 linear puts its whole weight on one tap and copies the picture
    // unchanged.
    if (filter == StretchFilter::Draft)
        return scale > 1.0 ? StretchFilter::Draft : StretchFilter::Linear;
    return filter;
}

// For every target position of a window along one axis: the first source index and the
// fixed-point weights of the taps that follow it.
struct Contributions {
    std::vector<int> first;
    std::vector<int> count;
    // Unused places after a position's `count` stay 0.
    std::vector<std::int16_t> weights; // `taps` per position
    int taps = 0;
};

// Evaluates the kernel at each source pixel around a target pixel's centre, folds taps outside the
// source onto its edge, then normalises and rounds the weights. Needs sizes above zero; the window
// must lie within the target.
Contributions computeContributions(
    int sourceSize, int targetSize, int windowStart, int windowSize, StretchFilter filter)
{
    Contributions c;
    c.first.resize(windowSize);
    c.count.resize(windowSize);
    const double scale = double(sourceSize) / targetSize;
    const StretchFilter kernel = effectiveFilter(filter, scale);
    // Enlarging keeps the kernel at its own width; shrinking widens it. At 4:1 Lanczos reaches 3 x
    // 4 = 12 source pixels each way, giving room for 27 taps.
    const double filterScale = std::max(1.0, scale);
    const double support = stretchKernelRadius(kernel) * filterScale;
    c.taps = std::min(sourceSize, int(std::ceil(support)) * 2 + 3);
    c.weights.assign(std::size_t(windowSize) * c.taps, 0);
    std::vector<double> w(c.taps);
    for (int i = 0; i < windowSize; ++i) {
        // Pixel centres lie at halves: shrinking 400 to 100, target pixel 0 is centred at 0.5 x 4
        // = 2.0, the border between source pixels 1 and 2.
        const double centre = (windowStart + i + 0.5) * scale;
        const int low = int(std::floor(centre - support));
        const int high = int(std::ceil(centre + support));
        int first = std::clamp(low, 0, sourceSize - 1);
        int last = std::clamp(high, 0, sourceSize - 1);
        if (last - first + 1 > c.taps) {
            // Only possible through rounding at the ends; keep the taps around the centre.
            first = std::clamp(int(centre) - c.taps / 2, 0, sourceSize - c.taps);
            last = first + c.taps - 1;
        }
        std::fill(w.begin(), w.end(), 0.0);
        double sum = 0.0;
        // Runs over the unclamped range, so that taps outside the source still add their share.
        // For Draft at 4:1 and centre 2.0, pixels 0 to 3 get 1 each and pixel 4 gets 0, so each
        // weight ends as 4096.
        for (int j = low; j <= high; ++j) {
            const double value = stretchKernel(kernel, (j + 0.5 - centre) / filterScale);
            if (value == 0.0)
                continue;
            // Taps beyond the edge repeat the edge pixel.
            const int index = std::clamp(j, first, last);
            // Added, not assigned, since several outside taps can land on the same edge pixel.
            w[index - first] += value;
            sum += value;
        }
        if (sum == 0.0) {
            // A kernel that misses every tap (a box between two pixels): take the nearest one.
            const int nearest = std::clamp(int(centre), first, last);
            w[nearest - first] = 1.0;
            sum = 1.0;
        }
        std::int16_t* out = c.weights.data() + std::size_t(i) * c.taps;
        // Three equal weights round to 5461 each, 16383 in all; the missing 1 goes to the largest
        // weight, where it matters least.
        int total = 0;
        int largest = 0;
        const int n = last - first + 1;
        for (int k = 0; k < n; ++k) {
            out[k] = std::int16_t(std::lround(w[k] / sum * (1 << WeightBits)));
            total += out[k];
            if (std::abs(out[k]) > std::abs(out[largest]))
                largest = k;
        }
        // The weights must add up to exactly one, or flat areas drift by a level.
        out[largest] = std::int16_t(out[largest] + ((1 << WeightBits) - total));
        c.first[i] = first;
        c.count[i] = n;
    }
    return c;
}

// Kernels with negative weights can overshoot at sharp edges, below 0 as well as above 255.
inline std::uint8_t clampToByte(int v)
{
    return std::uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// The horizontal pass over one source row: every target pixel of the window from its taps,
// kept with IntermediateBits of extra precision.
void filterRow(const std::uint8_t* line, const Contributions& c, int width, std::int16_t* target)
{
    for (int i = 0; i < width; ++i) {
        const std::int16_t* w = c.weights.data() + std::size_t(i) * c.taps;
        const std::uint8_t* s = line + std::size_t(c.first[i]) * 4;
        const int n = c.count[i];
#if defined(__SSE2__)
        // Two taps at a time: the channels of two pixels interleaved meet their two weights in
        // one multiply-add.
        const __m128i zero = _mm_setzero_si128();
        // Half of the final divisor, so that the shift rounds instead of cutting off.
        __m128i sum = _mm_set1_epi32(1 << (HorizontalShift - 1));
        int k = 0;
        for (; k + 1 < n; k += 2) {
            std::uint64_t twoPixels;
            // Copies exactly two pixels, whatever their alignment, and so never reads past the
            // last tap.
            std::memcpy(&twoPixels, s + 4 * k, 8);
            const __m128i wide
                = _mm_unpacklo_epi8(_mm_cvtsi64_si128(std::int64_t(twoPixels)), zero);
            const __m128i paired = _mm_unpacklo_epi16(wide, _mm_unpackhi_epi64(wide, wide));
            // The cast to 16 bits unsigned keeps the sign bits of a negative first weight out of
            // the second weight's half.
            const __m128i weights
                = _mm_set1_epi32(int(std::uint16_t(w[k])) | (int(std::uint16_t(w[k + 1])) << 16));
            sum = _mm_add_epi32(sum, _mm_madd_epi16(paired, weights));
        }
        // An odd last tap is paired with zeros.
        if (k < n) {
            std::uint32_t pixel;
            std::memcpy(&pixel, s + 4 * k, 4);
            const __m128i wide = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(pixel)), zero);
            const __m128i paired = _mm_unpacklo_epi16(wide, zero);
            sum = _mm_add_epi32(
                sum, _mm_madd_epi16(paired, _mm_set1_epi32(int(std::uint16_t(w[k])))));
        }
        // Values below 0 or above 8160 are kept here; clipping to a byte waits for filterColumns,
        // so the second pass works on unclipped sums.
        const __m128i packed = _mm_packs_epi32(_mm_srai_epi32(sum, HorizontalShift), zero);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(target + 4 * i), packed);
#else
        int b = 1 << (HorizontalShift - 1), g = b, red = b, a = b;
        for (int k = 0; k < n; ++k) {
            const int weight = w[k];
            b += s[4 * k] * weight;
            g += s[4 * k + 1] * weight;
            red += s[4 * k + 2] * weight;
            a += s[4 * k + 3] * weight;
        }
        target[4 * i] = std::int16_t(b >> HorizontalShift);
        target[4 * i + 1] = std::int16_t(g >> HorizontalShift);
        target[4 * i + 2] = std::int16_t(red >> HorizontalShift);
        target[4 * i + 3] = std::int16_t(a >> HorizontalShift);
#endif
    }
}

// The vertical pass for one target row: `count` intermediate rows with their weights.
void filterColumns(const std::int16_t* const* rows, const std::int16_t* w, int count, int length,
    std::uint8_t* target)
{
    // Shared by both loops: the plain loop finishes what the blocks of eight leave, or does the
    // whole row without SSE2.
    int i = 0;
#if defined(__SSE2__)
    // Eight values of two rows at a time, again paired for one multiply-add.
    const __m128i zero = _mm_setzero_si128();
    for (; i + 8 <= length; i += 8) {
        __m128i low = _mm_set1_epi32(1 << (VerticalShift - 1));
        __m128i high = low;
        int k = 0;
        for (; k + 1 < count; k += 2) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k + 1] + i));
            const __m128i weights
                = _mm_set1_epi32(int(std::uint16_t(w[k])) | (int(std::uint16_t(w[k + 1])) << 16));
            low = _mm_add_epi32(low, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), weights));
            high = _mm_add_epi32(high, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), weights));
        }
        if (k < count) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + i));
            const __m128i weights = _mm_set1_epi32(int(std::uint16_t(w[k])));
            low = _mm_add_epi32(low, _mm_madd_epi16(_mm_unpacklo_epi16(a, zero), weights));
            high = _mm_add_epi32(high, _mm_madd_epi16(_mm_unpackhi_epi16(a, zero), weights));
        }
        // The two saturating packs do the work of clampToByte: first to signed 16 bits, then to
        // 0..255.
        const __m128i words = _mm_packs_epi32(
            _mm_srai_epi32(low, VerticalShift), _mm_srai_epi32(high, VerticalShift));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(target + i), _mm_packus_epi16(words, words));
    }
#endif
    for (; i < length; ++i) {
        int sum = 1 << (VerticalShift - 1);
        for (int k = 0; k < count; ++k)
            sum += rows[k][i] * w[k];
        target[i] = clampToByte(sum >> VerticalShift);
    }
}

// Copies the source pixel under each target centre. The columns are worked out once and shared by
// all rows; from 10 pixels to 4 they are 1, 3, 6 and 8.
void resampleNearest(const Bitmap32& source, const QRect& sourceRect, QSize targetSize,
    const QRect& window, Color32* out, int outStride)
{
    std::vector<int> columns(window.width());
    const double sx = double(sourceRect.width()) / targetSize.width();
    const double sy = double(sourceRect.height()) / targetSize.height();
    for (int i = 0; i < window.width(); ++i)
        columns[i] = sourceRect.left()
            + std::min(sourceRect.width() - 1, int((window.left() + i + 0.5) * sx));
    const long long cost = (long long)window.width() * window.height();
    detail::parallelChunks(window.height(), 64, cost, [&](int begin, int end) {
        for (int row = begin; row < end; ++row) {
            const int y = sourceRect.top()
                + std::min(sourceRect.height() - 1, int((window.top() + row + 0.5) * sy));
            const Color32* line = source.scanLine(y);
            Color32* target = out + std::size_t(row) * outStride;
            for (int i = 0; i < window.width(); ++i)
                target[i] = line[columns[i]];
        }
    });
}

} // namespace

// Symmetric around 0 and not normalised for the tap grid; computeContributions divides by the sum
// of the taps.
double stretchKernel(StretchFilter filter, double x)
{
    x = std::abs(x);
    switch (filter) {
    case StretchFilter::Nearest:
    case StretchFilter::Draft:
        // A pixel exactly on the box's edge counts half for each neighbour: shrinking 3 to 2, the
        // middle pixel is shared and the weights are 2/3 and 1/3.
        return x < 0.5 ? 1.0 : (x == 0.5 ? 0.5 : 0.0);
    case StretchFilter::Linear:
        return x < 1.0 ? 1.0 - x : 0.0;
    case StretchFilter::Cosine:
        return x < 1.0 ? (std::cos(x * std::numbers::pi) + 1.0) / 2.0 : 0.0;
    case StretchFilter::Spline:
        // Both pieces give 1/6 at x = 1. The peak is only 2/3, so this filter softens even at
        // scale 1.
        if (x < 1.0)
            return 2.0 / 3.0 - x * x + x * x * x / 2.0;
        if (x < 2.0) {
            const double t = 2.0 - x;
            return t * t * t / 6.0;
        }
        return 0.0;
    case StretchFilter::Lanczos:
        return x < 3.0 ? sinc(x) * sinc(x / 3.0) : 0.0;
    case StretchFilter::Mitchell: {
        constexpr double B = 1.0 / 3.0, C = 1.0 / 3.0;
        if (x < 1.0)
            return ((12 - 9 * B - 6 * C) * x * x * x + (-18 + 12 * B + 6 * C) * x * x + (6 - 2 * B))
                / 6.0;
        if (x < 2.0)
            return ((-B - 6 * C) * x * x * x + (6 * B + 30 * C) * x * x + (-12 * B - 48 * C) * x
                       + (8 * B + 24 * C))
                / 6.0;
        return 0.0;
    }
    }
    // A number outside the enum weighs nothing, and computeContributions then falls back to the
    // nearest pixel.
    return 0.0;
}

// Must reach as far as stretchKernel is non-zero: a smaller radius would cut off taps, a larger
// one would only cost time.
double stretchKernelRadius(StretchFilter filter)
{
    switch (filter) {
    case StretchFilter::Nearest:
    case StretchFilter::Draft:
        return 0.5;
    case StretchFilter::Linear:
    case StretchFilter::Cosine:
        return 1.0;
    case StretchFilter::Spline:
    case StretchFilter::Mitchell:
        return 2.0;
    case StretchFilter::Lanczos:
        return 3.0;
    }
    return 1.0;
}

// `out` points at the first pixel of the clipped window, not of the requested one. If nothing is
// left after clipping, `out` stays untouched.
void resampleInto(const Bitmap32& source, const QRect& requestedSource, QSize targetSize,
    const QRect& requestedWindow, StretchFilter filter, Color32* out, int outStride)
{
    const QRect sourceRect = requestedSource & source.boundsRect();
    const QRect window = requestedWindow & QRect(QPoint(0, 0), targetSize);
    if (sourceRect.isEmpty() || window.isEmpty() || targetSize.isEmpty())
        return;
    if (filter == StretchFilter::Nearest) {
        resampleNearest(source, sourceRect, targetSize, window, out, outStride);
        return;
    }

    const Contributions horizontal = computeContributions(
        sourceRect.width(), targetSize.width(), window.left(), window.width(), filter);
    const Contributions vertical = computeContributions(
        sourceRect.height(), targetSize.height(), window.top(), window.height(), filter);
    const int rowLength = window.width() * 4;
    // Counts tap evaluations in 64 bits, as the products can pass the int range for large
    // pictures.
    const long long cost
        = (long long)window.width() * window.height() * (horizontal.taps + vertical.taps)
        + (long long)sourceRect.height() * window.width() * horizontal.taps;

    // Bands of target rows; each band filters the source rows it needs horizontally, then
    // filters those columns vertically. Neighbouring bands redo a few rows, which is cheaper
    // than holding the whole intermediate picture.
    const int band = 96;
    detail::parallelChunks(window.height(), band, cost, [&](int begin, int end) {
        // Finds the span of source rows the whole band touches. At 4:1 with Lanczos, target rows 0
        // to 95 need source rows 0 to 394 if the source is that tall.
        int firstRow = vertical.first[begin];
        int lastRow = firstRow;
        for (int r = begin; r < end; ++r)
            firstRow = std::min(firstRow, vertical.first[r]);
        for (int r = begin; r < end; ++r)
            lastRow = std::max(lastRow, vertical.first[r] + vertical.count[r] - 1);
        const int rows = lastRow - firstRow + 1;
        std::vector<std::int16_t> intermediate(std::size_t(rows) * rowLength);

        for (int r = 0; r < rows; ++r)
            filterRow(reinterpret_cast<const std::uint8_t*>(
                          source.scanLine(sourceRect.top() + firstRow + r) + sourceRect.left()),
                horizontal, window.width(), intermediate.data() + std::size_t(r) * rowLength);

        std::vector<const std::int16_t*> taps(vertical.taps);
        for (int r = begin; r < end; ++r) {
            // Points at rows already filtered, moved from source rows to the band's own numbering.
            for (int k = 0; k < vertical.count[r]; ++k)
                taps[k] = intermediate.data()
                    + std::size_t(vertical.first[r] - firstRow + k) * rowLength;
            filterColumns(taps.data(), vertical.weights.data() + std::size_t(r) * vertical.taps,
                vertical.count[r], rowLength,
                reinterpret_cast<std::uint8_t*>(out + std::size_t(r) * outStride));
        }
    });
}

Bitmap32 resampled(const Bitmap32& source, QSize targetSize, StretchFilter filter)
{
    Bitmap32 result;
    if (source.empty() || targetSize.isEmpty())
        return result;
    // Every pixel of the result is written below.
    result.setSizeUninitialised(targetSize.width(), targetSize.height());
    resampleInto(source, source.boundsRect(), targetSize, result.boundsRect(), filter,
        result.bits(), result.width());
    return result;
}

} // namespace albumen
