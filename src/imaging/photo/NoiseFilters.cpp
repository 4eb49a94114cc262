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

bool Despeckle(Bitmap32& bitmap, int radius, int blackLevel, int whiteLevel)
{
    if (radius < 1 || bitmap.empty())
        return true;
    const int maxRadius = std::min(radius, 15);
    const int width = bitmap.width();
    const int height = bitmap.height();
    const std::size_t rowBytes = std::size_t(width) * 4;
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
        detail::parallelChunks(
            end - block, 1, (long long)width * (end - block) * 64, [&](int first, int last) {
                std::vector<std::uint8_t> samples((2 * 15 + 1) * (2 * 15 + 1));
                std::vector<std::uint8_t> output(rowBytes);
                for (int y = block + first; y < block + last; ++y) {
                    std::memcpy(output.data(), ringRow(y), rowBytes);
                    if (y >= maxRadius && y < height - maxRadius) {
                        int r = maxRadius;
                        for (std::size_t j = 0; j < rowBytes; ++j) {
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
