/*
 * Rows pass through one shared pointer, m_into: the reader fills it, calls done(), then asks
 * next() again, because for a whole picture it moves to another scan line. The constructor chooses
 * between writing straight into the full bitmap and feeding a one-row buffer to shrinkers; later
 * calls tell the two apart by whether m_main is set. take() comes last, once the rows are in.
 */
#include "platform/bitmap/PictureRows.h"

#include "platform/bitmap/DecodeWatch.h"

#include <algorithm>

namespace albumen {

PictureRows::PictureRows(const char* what, int width, int height, QSize wanted,
    std::int64_t readerBytes, bool bottomUp, bool rightToLeft)
    : m_width(width),
      m_height(height),
      m_bottomUp(bottomUp),
      m_rightToLeft(rightToLeft)
{
    const int factor = RowShrinker::factorFor(QSize(width, height), wanted);
    const std::int64_t rowBytes = std::int64_t(width) * 4;
    if (factor == 1) {
        m_lease = DecodeMemory::take(
            std::int64_t(width) * height * 4 + readerBytes, what, width, height);
        m_whole.setSize(width, height);
        m_into = rowTarget(0);
        return;
    }
    const std::int64_t smallBytes = ((std::int64_t(width) + factor - 1) / factor)
        * ((std::int64_t(height) + factor - 1) / factor) * 4;
    // Bottom-up with height 10 and factor 4, file rows 0 and 1 go to m_first and the other 8 to
    // m_main.
    m_firstRows = bottomUp ? height % factor : 0;
    m_lease = DecodeMemory::take(smallBytes
            + RowShrinker::workingBytes(width) * (m_firstRows > 0 ? 2 : 1) + rowBytes * 2
            + readerBytes,
        what, width, height);
    if (m_firstRows > 0)
        m_first.emplace(width, m_firstRows, factor);
    m_main.emplace(width, height - m_firstRows, factor);
    m_buffer.resize(std::size_t(width));
    m_into = m_buffer.data();
}

Color32* PictureRows::rowTarget(int fileRow)
{
    return m_whole.scanLine(m_bottomUp ? m_height - 1 - fileRow : fileRow);
}

void PictureRows::done()
{
    DecodeWatch::check();
    if (m_row >= m_height)
        return;
    // Reversed before shrinking, so that squares are counted from the picture's left edge and a
    // narrower one falls at the right.
    if (m_rightToLeft)
        std::reverse(m_into, m_into + m_width);
    if (m_main) {
        if (m_row < m_firstRows)
            m_first->addRow(m_into);
        else
            m_main->addRow(m_into);
        ++m_row;
        return;
    }
    ++m_row;
    // After the last row the pointer stays on that row, inside the bitmap.
    if (m_row < m_height)
        m_into = rowTarget(m_row);
}

Bitmap32 PictureRows::take()
{
    if (!m_main)
        return std::move(m_whole);
    Bitmap32 main = m_main->take();
    if (!m_bottomUp)
        return main;
    // Bottom-up: the rows were shrunk bottom first; the result is turned over, the shorter
    // square's row (shrunk first) at the bottom.
    const int extra = m_first ? 1 : 0;
    Bitmap32 result(main.width(), main.height() + extra);
    // With two main rows and one extra, main row 0 lands in row 1, main row 1 in row 0, and
    // m_first fills row 2.
    for (int y = 0; y < main.height(); ++y)
        std::copy_n(main.scanLine(y), main.width(), result.scanLine(main.height() - 1 - y));
    if (m_first) {
        const Bitmap32 last = m_first->take();
        std::copy_n(last.scanLine(0), last.width(), result.scanLine(result.height() - 1));
    }
    return result;
}

} // namespace albumen
