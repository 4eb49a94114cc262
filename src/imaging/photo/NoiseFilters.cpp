#include "imaging/photo/RetouchFilters.h"

#include "platform/bitmap/ParallelRows.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace albumen {

namespace {

TFilterProgress& progressHandler()
{
    static TFilterProgress handler;
    return handler;
}

// Reports progress; true when the run is to stop.
bool reportProgress(int percent)
{
    const TFilterProgress& handler = progressHandler();
    if (!handler)
        return false;
    bool cancel = false;
    handler(percent, cancel);
    return cancel;
}

int percentOf(int y, int height, int span)
{
    // A picture one row high has no fraction to show.
    if (height <= 1)
        return 0;
    return int(std::lrint(double(y) / double(height - 1) * span));
}

// Rows [0, height) in blocks of 10: progress at each block's first row, then the block's
// rows over all cores. False when cancelled.
template <typename RowWork>
bool rowsInBlocks(int height, int width, int percentBase, int percentSpan, RowWork work)
{
    for (int block = 0; block < height; block += 10) {
        if (reportProgress(percentBase + percentOf(block, height, percentSpan)))
            return false;
        const int end = std::min(height, block + 10);
        detail::parallelChunks(
            end - block, 1, (long long)width * (end - block) * 16, [&](int first, int last) {
                for (int y = block + first; y < block + last; ++y)
                    work(y);
            });
    }
    return true;
}

} // namespace

void SetFilterProgress(TFilterProgress progress)
{
    progressHandler() = std::move(progress);
}

const TFilterProgress& FilterProgress()
{
    return progressHandler();
}

TScopedFilterProgress::TScopedFilterProgress(TFilterProgress progress)
    : m_previous(progressHandler())
{
    progressHandler() = std::move(progress);
}

TScopedFilterProgress::~TScopedFilterProgress()
{
    progressHandler() = std::move(m_previous);
}

std::vector<double> GaussianWeights(float radius)
{
    if (!(radius > 0))
        return {1.0};
    const int count = int(std::ceil(radius)) + 1;
    const double sigma = radius / 3.329042969;
    std::vector<double> weights(count);
    for (int i = 0; i < count; ++i)
        weights[i] = std::exp(-double(i) * i / (2 * sigma * sigma))
            / std::sqrt(2 * 3.14159265358979323846 * sigma);
    return weights;
}

bool SelectiveGaussianBlur(Bitmap32& source, Bitmap32& target, int threshold, float radius)
{
    const int width = source.width();
    const int height = source.height();
    target.setSize(width, height);
    if (source.empty())
        return true;
    // Shared pixels are detached here, not in every worker at once.
    source.bits();
    target.bits();
    const std::vector<double> weights = GaussianWeights(radius);
    const int reach = int(weights.size()) - 1;

    // Horizontal pass, source into target.
    const bool horizontal = rowsInBlocks(height, width, 0, 50, [&](int y) {
        const auto* in = reinterpret_cast<const std::uint8_t*>(source.scanLine(y));
        auto* out = reinterpret_cast<std::uint8_t*>(target.scanLine(y));
        for (int x = 0; x < width; ++x) {
            for (int channel = 0; channel < 4; ++channel) {
                const int c = in[x * 4 + channel];
                double sum = 0, total = 0;
                for (int j = std::max(-reach, -x); j <= reach; ++j) {
                    if (x + j >= width)
                        break;
                    const int v = in[(x + j) * 4 + channel];
                    if (v >= c - threshold && v <= c + threshold) {
                        const double w = weights[std::abs(j)];
                        sum += v * w;
                        total += w;
                    }
                }
                out[x * 4 + channel]
                    = std::uint8_t(std::clamp<long>(std::lrint(sum / total), 0, 255));
            }
        }
    });
    if (!horizontal)
        return false;

    // Vertical pass, target into source.
    const bool vertical = rowsInBlocks(height, width, 50, 50, [&](int y) {
        auto* out = reinterpret_cast<std::uint8_t*>(source.scanLine(y));
        const auto* centre = reinterpret_cast<const std::uint8_t*>(target.scanLine(y));
        const int first = std::max(-reach, -y);
        const int last = std::min(reach, height - 1 - y);
        for (int i = 0; i < width * 4; ++i) {
            const int c = centre[i];
            double sum = 0, total = 0;
            for (int j = first; j <= last; ++j) {
                const int v = reinterpret_cast<const std::uint8_t*>(target.scanLine(y + j))[i];
                if (v >= c - threshold && v <= c + threshold) {
                    const double w = weights[std::abs(j)];
                    sum += v * w;
                    total += w;
                }
            }
            out[i] = std::uint8_t(std::clamp<long>(std::lrint(sum / total), 0, 255));
        }
    });
    if (!vertical)
        return false;
    for (int y = 0; y < height; ++y)
        std::memcpy(target.scanLine(y), source.scanLine(y), std::size_t(width) * 4);
    return true;
}

bool ReduceNoise(Bitmap32& bitmap, float radius, int threshold)
{
    if (radius < 1 || bitmap.empty())
        return true;
    // The blur works on a copy so a cancelled run leaves the picture as it was.
    Bitmap32 work(bitmap);
    Bitmap32 target;
    if (!SelectiveGaussianBlur(work, target, threshold, radius))
        return false;
    for (int y = 0; y < bitmap.height(); ++y)
        std::memcpy(bitmap.scanLine(y), target.scanLine(y), std::size_t(bitmap.width()) * 4);
    return true;
}

void SortBytes(std::uint8_t* buffer, int first, int last)
{
    while (first < last) {
        const std::uint8_t pivot = buffer[first + (last - first) / 2];
        int i = first, j = last;
        while (i <= j) {
            while (buffer[i] < pivot)
                ++i;
            while (buffer[j] > pivot)
                --j;
            if (i <= j) {
                std::swap(buffer[i], buffer[j]);
                ++i;
                --j;
            }
        }
        // Recurse into the smaller part, loop over the larger: the stack stays shallow.
        if (j - first < last - i) {
            SortBytes(buffer, first, j);
            first = i;
        } else {
            SortBytes(buffer, i, last);
            last = j;
        }
    }
}

namespace {

// The mean of the fifth and sixth smallest of nine bytes (the median rule below for a full
// 3 x 3 window) for the bytes [first, end) of a row, by a sorting network: no branches and no
// sort call per byte, and sixteen bytes side by side, which the compiler turns into vector
// minimum and maximum instructions.
constexpr std::size_t Lanes = 16;

// Sixteen bytes of one row's rule side by side: the compiler turns the fixed loops into
// vector minimum and maximum instructions.
inline void middlesOfSixteen(const std::uint8_t* above, const std::uint8_t* row,
    const std::uint8_t* below, std::uint8_t* out)
{
    std::uint8_t v[9][Lanes];
    std::memcpy(v[0], above - 4, Lanes), std::memcpy(v[1], above, Lanes);
    std::memcpy(v[2], above + 4, Lanes), std::memcpy(v[3], row - 4, Lanes);
    std::memcpy(v[4], row, Lanes), std::memcpy(v[5], row + 4, Lanes);
    std::memcpy(v[6], below - 4, Lanes), std::memcpy(v[7], below, Lanes);
    std::memcpy(v[8], below + 4, Lanes);
    const auto order = [&v](int a, int b) {
        for (std::size_t k = 0; k < Lanes; ++k) {
            const std::uint8_t low = std::min(v[a][k], v[b][k]);
            v[b][k] = std::max(v[a][k], v[b][k]);
            v[a][k] = low;
        }
    };
    order(0, 3), order(1, 7), order(2, 5), order(4, 8);
    order(0, 7), order(2, 4), order(3, 8), order(5, 6);
    order(0, 2), order(1, 3), order(4, 5), order(7, 8);
    order(1, 4), order(3, 6), order(5, 7);
    order(0, 1), order(2, 4), order(3, 5), order(6, 8);
    order(2, 3), order(4, 5), order(6, 7);
    order(1, 2), order(3, 4), order(5, 6);
    // (a + b) / 2 rounded down, in bytes: a rounded-up mean less the lost odd bit
    for (std::size_t k = 0; k < Lanes; ++k)
        out[k] = std::uint8_t((v[4][k] >> 1) + (v[5][k] >> 1) + (v[4][k] & v[5][k] & 1));
}

// The mean of the fifth and sixth smallest of nine bytes (the median rule below for a full
// 3 x 3 window) for the bytes [first, end) of a row, by a sorting network: no branches and no
// sort call per byte. The last sixteen are done over again rather than one by one.
void middlesOfNine(const std::uint8_t* above, const std::uint8_t* row, const std::uint8_t* below,
    std::uint8_t* out, std::size_t first, std::size_t end)
{
    if (end - first < Lanes) {
        std::uint8_t part[Lanes];
        for (std::size_t j = first; j < end; ++j) {
            // the window of one byte, through the same network (a short row only)
            std::uint8_t a[Lanes + 8] = {}, m[Lanes + 8] = {}, b[Lanes + 8] = {};
            for (int d : {-4, 0, 4})
                a[4 + d] = above[j + d], m[4 + d] = row[j + d], b[4 + d] = below[j + d];
            middlesOfSixteen(a + 4, m + 4, b + 4, part);
            out[j] = part[0];
        }
        return;
    }
    std::size_t j = first;
    for (; j + Lanes <= end; j += Lanes)
        middlesOfSixteen(above + j, row + j, below + j, out + j);
    if (j < end)
        middlesOfSixteen(
            above + end - Lanes, row + end - Lanes, below + end - Lanes, out + end - Lanes);
}

} // namespace

bool Despeckle(Bitmap32& bitmap, int radius, int blackLevel, int whiteLevel)
{
    if (radius < 1 || bitmap.empty())
        return true;
    const int maxRadius = std::min(radius, 15);
    const int width = bitmap.width();
    const int height = bitmap.height();
    const std::size_t rowBytes = std::size_t(width) * 4;
    const bool plain = blackLevel < 0 && whiteLevel > 255;
    bitmap.bits(); // detach shared pixels here, not in every worker at once

    // The unfiltered rows the windows read, loaded 32 at a time into a ring; a block of ten
    // rows being filtered together never needs more than about 72 of them.
    constexpr int RingRows = 128;
    constexpr int LoadBlock = 32;
    std::vector<std::uint8_t> ring(rowBytes * RingRows);
    int nextUnloaded = 0;
    const auto loadThrough = [&](int row) {
        while (nextUnloaded <= row && nextUnloaded < height) {
            const int end = std::min(height, nextUnloaded + LoadBlock);
            for (int y = nextUnloaded; y < end; ++y)
                std::memcpy(ring.data() + std::size_t(y % RingRows) * rowBytes, bitmap.scanLine(y),
                    rowBytes);
            nextUnloaded = end;
        }
    };
    const auto ringRow = [&](int y) { return ring.data() + std::size_t(y % RingRows) * rowBytes; };

    loadThrough(std::min(height, LoadBlock) - 1);
    for (int block = 0; block < height; block += 10) {
        if (reportProgress(percentOf(block, height, 100)))
            return false;
        const int end = std::min(height, block + 10);
        loadThrough(std::min(height - 1, end - 1 + maxRadius));
        // the quick path costs a few cycles a byte: more threads per block of rows would cost
        // more than they save, on a busy machine most of all
        detail::parallelChunks(end - block, 1, (long long)width * (end - block) * (plain ? 4 : 64),
            [&](int first, int last) {
                std::vector<std::uint8_t> samples((2 * 15 + 1) * (2 * 15 + 1));
                std::vector<std::uint8_t> output(rowBytes);
                for (int y = block + first; y < block + last; ++y) {
                    std::memcpy(output.data(), ringRow(y), rowBytes);
                    if (y >= maxRadius && y < height - maxRadius) {
                        int r = maxRadius;
                        const std::uint8_t* above = ringRow(y - 1);
                        const std::uint8_t* centre = ringRow(y);
                        const std::uint8_t* below = ringRow(y + 1);
                        const std::size_t innerEnd = rowBytes - 4;
                        for (std::size_t j = 0; j < rowBytes; ++j) {
                            // Without black and white levels no byte counts as either, so
                            // the window shrinks to 3 x 3 after the first bytes and stays:
                            // the inner pixels of the row go the quick way.
                            if (plain && r == 1 && j >= 4 && j < innerEnd) {
                                middlesOfNine(above, centre, below, output.data(), j, innerEnd);
                                j = innerEnd - 1;
                                continue;
                            }
                            const int x = int(j / 4);
                            const int channel = int(j % 4);
                            const int left = std::max(0, x - r);
                            const int right = std::min(width - 1, x + r);
                            int n = 0, dark = 0, bright = 0;
                            for (int wy = y - r; wy <= y + r; ++wy) {
                                const std::uint8_t* row = ringRow(wy);
                                for (int wx = left; wx <= right; ++wx) {
                                    const int v = row[wx * 4 + channel];
                                    if (v <= blackLevel)
                                        ++dark;
                                    else if (v >= whiteLevel)
                                        ++bright;
                                    else
                                        samples[n++] = std::uint8_t(v);
                                }
                            }
                            if (n > 1) {
                                SortBytes(samples.data(), 0, n - 1);
                                const int d = n / 2;
                                output[j] = (n % 2)
                                    ? std::uint8_t((samples[d] + samples[d + 1]) / 2)
                                    : samples[d];
                            }
                            if (dark < r && bright < r) {
                                if (r > 1)
                                    --r;
                            } else if (r < maxRadius) {
                                ++r;
                            }
                        }
                    }
                    std::memcpy(bitmap.scanLine(y), output.data(), rowBytes);
                }
            });
    }
    return true;
}

} // namespace albumen
