#pragma once

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <memory>

class QPainter;
class QTextDocument;

namespace albumen {

// Lays a copy of a QTextDocument out on a reference device of a given resolution instead
// of the screen: fonts are measured at that resolution with design metrics and no
// hinting, and paragraph lengths are turned into the device's pixels, so line breaks and
// heights are the same on every machine and at every zoom.
class RichTextLayout {
public:
    static constexpr int DefaultResolution = 300;

    RichTextLayout(const QTextDocument& document, int dotsPerInch);
    ~RichTextLayout();
    RichTextLayout(const RichTextLayout&) = delete;
    RichTextLayout& operator=(const RichTextLayout&) = delete;

    int dotsPerInch() const { return m_dotsPerInch; }
    const QTextDocument& document() const { return *m_document; }

    // Lays the text out in lines of the given width (in twips) and returns the height of
    // all lines in twips.
    double layOut(double widthTwips);

    // The bottom of the last line that ends at or above the limit, in twips: how much of
    // a text fits on a page of that height.
    double heightWithin(double limitTwips) const;

    double twipsToPixels(double twips) const { return twips * m_dotsPerInch / 1440.0; }
    double pixelsToTwips(double pixels) const { return pixels * 1440.0 / m_dotsPerInch; }

private:
    int m_dotsPerInch;
    QImage m_device; // holds the resolution the layout measures fonts at
    std::unique_ptr<QTextDocument> m_document;
};

// A laid-out text as a picture: a frame in millimetres that draws itself through any
// QPainter at any scale, the way a metafile does. It keeps its own copy of the text, laid
// out exactly as it was measured.
class RichTextPicture {
public:
    // Copies the document and lays it out at the width; the frame is widthTwips by
    // heightTwips and anything below it is cut.
    RichTextPicture(
        const QTextDocument& document, int dotsPerInch, double widthTwips, double heightTwips);
    ~RichTextPicture();
    RichTextPicture(const RichTextPicture&) = delete;
    RichTextPicture& operator=(const RichTextPicture&) = delete;

    QSizeF sizeMillimetres() const;
    QSizeF sizeTwips() const { return {m_widthTwips, m_heightTwips}; }
    int dotsPerInch() const { return m_layout->dotsPerInch(); }

    // Draws the whole frame stretched over the target rectangle (in the painter's units).
    void draw(QPainter& painter, const QRectF& target) const;

    // The frame as an image of the given size in pixels, transparent where there is no
    // text.
    QImage toImage(const QSize& pixels) const;

private:
    std::unique_ptr<RichTextLayout> m_layout;
    double m_widthTwips;
    double m_heightTwips;
};

} // namespace albumen
