#pragma once

// The flat look of every menu of the program as one style: a light menu background, a
// tinted 24-pixel glyph column, a tinted selection box framed in the highlight colour,
// checked items as tinted boxes, glyphs with a drop shadow on the selected item and greyed
// on disabled ones, separator lines, and the selected menu-bar item drawn as a raised tab
// with a shadow. Items whose action carries the tag 999 keep the plain look.

#include <QColor>
#include <QFont>
#include <QProxyStyle>
#include <QSize>

class QFontMetrics;
class QStyleOptionMenuItem;

namespace albumen {

// c + round((255 - c) x p / 100) per channel, p capped at 100, halves to even.
QColor LightenColor(const QColor& color, int percent);
// red - d, green - d + 2, blue - d, each kept within 0..255.
QColor DarkenColor(const QColor& color, int amount);
// (red + green + blue) div 3, at most 240, in all three channels.
QColor GreyOf(const QColor& color);

// The colours of the look, computed once from a palette.
struct TZTMenuColors {
    QColor menuBar; // button face
    QColor background; // button face lightened 86
    QColor glyphColumn; // button face lightened 16
    QColor selection; // highlight lightened 68
    QColor selectionFrame; // highlight; also check and radio frames
    QColor checkFill; // highlight lightened 80
    QColor checkFillSelected; // highlight lightened 50
    QColor disabledText; // button shadow lightened 10
    QColor separator; // button shadow lightened 25
    QColor selectedText; // black
    QColor text; // the menu font's colour

    static TZTMenuColors FromPalette(const QPalette& palette);
};

inline constexpr int kMenuGlyphColumn = 24;

// The size of a menu item as the look measures it: the text (caption, and with a shortcut
// the shortcut text and "WWW" for the gap) + 5, less one "&"; +6 for a sub-menu arrow
// outside the menu bar; + the glyph, at least the glyph column outside the bar. A
// separator is 4 high; other items text height x 1.75 (rounded), at least glyph + 6.
QSize MeasureMenuItem(const QFontMetrics& metrics, const QString& caption, const QString& shortcut,
    bool separator, bool hasSubMenu, bool barItem, const QSize& glyph);

class TZTMenuStyle : public QProxyStyle {
    Q_OBJECT

public:
    explicit TZTMenuStyle(QStyle* base = nullptr);

    const TZTMenuColors& Colors() const { return m_colors; }
    // The menu font: the system's with the face "Tahoma".
    QFont MenuFont() const { return m_font; }

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
        const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
        const QWidget* widget) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
        const QWidget* widget) const override;
    int pixelMetric(
        PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;

private:
    bool keepsSystemLook(const QStyleOption* option, const QWidget* widget) const;
    void drawPopupItem(
        const QStyleOptionMenuItem* item, QPainter* painter, const QWidget* widget) const;
    void drawBarItem(
        const QStyleOptionMenuItem* item, QPainter* painter, const QWidget* widget) const;

    TZTMenuColors m_colors;
    QFont m_font;
};

} // namespace albumen
