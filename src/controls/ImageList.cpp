/*
 * Stores pictures brought to one size and one pixel format. New and replaced pictures take the
 * same path: fit sets the size, MaskedByKeyColor clears the key colour for the masked variants,
 * and the result is stored premultiplied. Readers check the index first and give nothing for one
 * outside the list.
 */
#include "controls/ImageList.h"

#include <QPainter>

namespace albumen {
QImage MaskedByKeyColor(const QImage& source, QRgb keyColor)
{
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = keyColor & 0x00FFFFFF;
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Alpha is left out of the comparison: with key 0x808000, both 0xFF808000 and
            // 0x40808000 become 0.
            if ((row[x] & 0x00FFFFFF) == key)
                row[x] = 0;
        }
    }
    return image;
}

// At least 1 each way, so AppendStripCells can divide by the width.
TImageList::TImageList(int width, int height)
    : m_width(std::max(1, width)),
      m_height(std::max(1, height))
{
}

// Nothing is scaled: in a 16 by 16 list, a 20 by 12 cell loses its right 4 columns and gets 4
// transparent rows below.
QImage TImageList::fit(const QImage& cell) const
{
    QImage image = cell.convertToFormat(QImage::Format_ARGB32);
    if (image.width() == m_width && image.height() == m_height)
        return image;
    QImage sized(m_width, m_height, QImage::Format_ARGB32);
    sized.fill(Qt::transparent);
    QPainter painter(&sized);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, image);
    return sized;
}

void TImageList::AddMasked(const QImage& cell, QRgb keyColor)
{
    // Masking comes before premultiplying, which would change the colour of half-transparent
    // pixels and so the match.
    m_images.append(
        MaskedByKeyColor(fit(cell), keyColor).convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

void TImageList::Add(const QImage& cell)
{
    m_images.append(fit(cell).convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

void TImageList::ReplaceMasked(int index, const QImage& cell, QRgb keyColor)
{
    if (index >= 0 && index < Count())
        m_images[index] = MaskedByKeyColor(fit(cell), keyColor)
                              .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void TImageList::Replace(int index, const QImage& cell)
{
    if (index >= 0 && index < Count())
        m_images[index] = fit(cell).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage TImageList::Image(int index) const
{
    return index >= 0 && index < Count() ? m_images[index] : QImage();
}

QIcon TImageList::Icon(int index) const
{
    const QImage image = Image(index);
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

void TImageList::Draw(QPainter& painter, int x, int y, int index) const
{
    if (index >= 0 && index < Count())
        painter.drawImage(x, y, m_images[index]);
}

} // namespace albumen
