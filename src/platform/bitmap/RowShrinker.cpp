/*
 * Shrinks a picture by a whole factor as its rows arrive from top to bottom, averaging squares of
 * source pixels. addRow gathers a row into sums per target pixel, and flush writes a result row
 * once a square's height is reached or the picture ends. take hands the result over, so it comes
 * last.
 */
#include "platform/bitmap/RowShrinker.h"

#include <algorithm>

namespace albumen {

// Doubles while the shrunken picture still covers `wanted`: 4000 x 3000 for 900 x 700 gives 4
// (1000 x 750), since 8 would leave only 500 across.
int RowShrinker::factorFor(QSize size, QSize wanted)
{
    if (wanted.isEmpty())
        return 1;
    int factor = 1;
    while (size.width() / (std::int64_t(factor) * 2) >= wanted.width()
        && size.height() / (std::int64_t(factor) * 2) >= wanted.height() && factor < (1 << 20))
        factor *= 2;
    return factor;
}

std::int64_t RowShrinker::workingBytes(std::int64_t width)
{
    return width * std::int64_t(4 * sizeof(std::uint64_t));
}

// Sizes round up so that leftover edge pixels get a target pixel: width 10 at factor 4 gives 3.
RowShrinker::RowShrinker(int width, int height, int factor)
    : m_width(width),
      m_height(height),
      m_factor(std::max(factor, 1)),
      m_result((width + m_factor - 1) / m_factor, (height + m_factor - 1) / m_factor)
{
    m_sums.assign(std::size_t(m_result.width()) * 4, 0);
    m_result.clear(0);
}

void RowShrinker::addRow(const Color32* row)
{
    if (m_row >= m_height)
        return;
    const int outWidth = m_result.width();
    // Sums of 64 bits: a square of any factor a side of 2^31 allows stays within them.
    std::uint64_t* sums = m_sums.data();
    for (int ox = 0; ox < outWidth; ++ox) {
        const int from = ox * m_factor, to = std::min(from + m_factor, m_width);
        std::uint32_t b = 0, g = 0, r = 0, a = 0;
        for (int x = from; x < to; ++x) {
            const Color32 c = row[x];
            b += c & 0xFF;
            g += (c >> 8) & 0xFF;
            r += (c >> 16) & 0xFF;
            a += c >> 24;
        }
        sums[ox * 4] += b;
        sums[ox * 4 + 1] += g;
        sums[ox * 4 + 2] += r;
        sums[ox * 4 + 3] += a;
    }
    ++m_row;
    if (++m_rowsInSums == m_factor || m_row == m_height)
        flush();
}

void RowShrinker::flush()
{
    if (m_rowsInSums == 0)
        return;
    const int outY = (m_row - 1) / m_factor;
    Color32* out = m_result.scanLine(outY);
    const int outWidth = m_result.width();
    for (int ox = 0; ox < outWidth; ++ox) {
        // Edge squares are divided by the pixels they really hold, here 2 columns for that third
        // pixel, so edges don't darken.
        const int columns = std::min(m_factor, m_width - ox * m_factor);
        const std::uint64_t count = std::uint64_t(columns) * std::uint64_t(m_rowsInSums);
        const std::uint64_t* s = m_sums.data() + ox * 4;
        const auto average
            = [count](std::uint64_t sum) { return Color32((sum + count / 2) / count); };
        out[ox]
            = average(s[0]) | (average(s[1]) << 8) | (average(s[2]) << 16) | (average(s[3]) << 24);
    }
    std::fill(m_sums.begin(), m_sums.end(), 0);
    m_rowsInSums = 0;
}

Bitmap32 RowShrinker::take()
{
    flush();
    return std::move(m_result);
}

} // namespace albumen
