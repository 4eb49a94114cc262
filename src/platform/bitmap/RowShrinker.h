#pragma once

#include "platform/bitmap/Bitmap32.h"

#include <QSize>

#include <cstdint>
#include <vector>

namespace albumen {

// Makes a picture small while its rows are decoded, one row at a time: each pixel of the
// result is the average of the square of `factor` × `factor` pixels it stands for (those the
// picture holds, at its right and bottom edges). Only the result and one row of sums are held,
// so a thumbnail of a poster costs the thumbnail, not the poster.
class RowShrinker {
public:
    // The factor a picture of `size` is made small by for `wanted`: halved as long as both
    // sides still cover the size wanted, as JPEG's DCT scaling does. 1 for an empty `wanted`.
    static int factorFor(QSize size, QSize wanted);
    // The memory a shrinker for a picture `width` wide takes beside its result.
    static std::int64_t workingBytes(std::int64_t width);

    RowShrinker(int width, int height, int factor);

    // The next row of the picture, `width` ARGB pixels.
    void addRow(const Color32* row);
    // The rows added so far, made small; the rows not given stay transparent.
    Bitmap32 take();

    int width() const { return m_width; }
    int height() const { return m_height; }
    int rowsAdded() const { return m_row; }

private:
    void flush();

    int m_width, m_height, m_factor;
    int m_row = 0;
    int m_rowsInSums = 0;
    std::vector<std::uint64_t> m_sums; // four channels per pixel of the result
    Bitmap32 m_result;
};

} // namespace albumen
