#pragma once

// A list of equally sized small pictures (tool-bar, menu and button images). Lists are
// only appended to, so a window that loads several strips one after another numbers the
// pictures of a later strip after those of the earlier ones. Each picture keeps its own
// transparency: a masked cell becomes transparent where it has its key colour.

#include <QIcon>
#include <QImage>
#include <QList>
#include <QRgb>

class QPainter;

namespace albumen {

// A copy in ARGB whose pixels of the key colour (compared on red, green and blue) are
// transparent.
QImage MaskedByKeyColor(const QImage& image, QRgb keyColor);

// The key colour of the drop-down buttons' glyphs (olive): their see-through pixels.
inline constexpr QRgb kGlyphKeyColor = 0xFF808000;

class TImageList {
public:
    TImageList(int width, int height);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Count() const { return static_cast<int>(m_images.size()); }

    // Appends a cell of the list's size (larger pictures are cut, smaller ones padded);
    // pixels of the key colour become transparent, other pixels keep their alpha.
    void AddMasked(const QImage& cell, QRgb keyColor);
    // Appends a cell with its own alpha.
    void Add(const QImage& cell);
    // Replaces a picture; nothing for an index outside the list.
    void ReplaceMasked(int index, const QImage& cell, QRgb keyColor);
    void Replace(int index, const QImage& cell);
    // The picture (premultiplied ARGB), a null image outside the list.
    QImage Image(int index) const;
    QIcon Icon(int index) const;
    // Draws the picture at its own size; nothing outside the list.
    void Draw(QPainter& painter, int x, int y, int index) const;
    void Clear() { m_images.clear(); }

private:
    QImage fit(const QImage& cell) const;

    int m_width;
    int m_height;
    QList<QImage> m_images;
};

} // namespace albumen
