/*
 * Measures and paints menus in a flat look, with colours derived from the application palette when
 * the style is created. Qt asks sizeFromContents for an item's size and drawControl for its
 * picture; both use m_font, so the measured room fits the drawn text. Items are painted on an
 * off-screen image by drawPopupItem or drawBarItem and then copied. Items tagged to keep the
 * system look, and whatever else is not handled here, go to the base style.
 */
#include "controls/ZTMenuStyle.h"

#include "controls/ComponentTag.h"
#include "controls/ControlColors.h"
#include "controls/PanelPainting.h"
#include "foundation/text/Numbers.h"

#include <QAction>
#include <QApplication>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>

namespace albumen {
namespace {

constexpr int kKeepSystemLookTag = 999;

int channel(int value)
{
    // QColor turns invalid when a component lies outside 0 to 255.
    return std::clamp(value, 0, 255);
}

QColor rgbOf(TColor color, const QPalette& palette)
{
    return ControlColorToQColor(color, palette);
}

// The caption without the shortcut part ("\t..." that Qt appends).
QString captionOf(const QStyleOptionMenuItem* item)
{
    // The same cut is made in keepsSystemLook, whose comparison depends on it.
    return item->text.section(u'\t', 0, 0);
}

QString shortcutOf(const QStyleOptionMenuItem* item)
{
    return item->text.section(u'\t', 1).trimmed();
}

// The glyph as an image, greyed and lightened for disabled items.
QImage glyphImage(const QStyleOptionMenuItem* item, bool enabled)
{
    // Callers recognise an item without a glyph by the null image.
    if (item->icon.isNull())
        return QImage();
    // The format matters twice: the loop below reads the rows as 32-bit QRgb values, and colours
    // not multiplied by alpha can be changed without touching the transparency.
    QImage image = item->icon.pixmap(QSize(16, 16), QIcon::Normal)
                       .toImage()
                       .convertToFormat(QImage::Format_ARGB32);
    if (!enabled) {
        for (int y = 0; y < image.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                // White becomes 240 in GreyOf and then 240 + 15 * 40 / 100 = 246; black ends at
                // 102. The alpha is kept, so soft edges stay soft.
                const QColor grey = LightenColor(GreyOf(QColor::fromRgb(row[x])), 40);
                row[x] = qRgba(grey.red(), grey.green(), grey.blue(), qAlpha(row[x]));
            }
        }
    }
    return image;
}

} // namespace

// Moves each channel the given percentage of its way to 255: 192 by 16 percent gains 63 * 0.16 =
// 10.08 and becomes 202. From 100 percent on the result is white; the alpha of the colour is not
// carried over.
QColor LightenColor(const QColor& color, int percent)
{
    const int p = std::min(percent, 100);
    const auto lighten = [p](int c) { return c + RoundHalfEvenToInt((255.0 - c) * p / 100); };
    return QColor(lighten(color.red()), lighten(color.green()), lighten(color.blue()));
}

// The amount is in channel steps, not percent, and green loses two steps less: (200, 200, 200) by
// 30 gives (170, 172, 170). Channels stop at 0.
QColor DarkenColor(const QColor& color, int amount)
{
    return QColor(channel(color.red() - amount), channel(color.green() - amount + 2),
        channel(color.blue() - amount));
}

QColor GreyOf(const QColor& color)
{
    // Capped so that white comes out as a light grey of 240 rather than staying white.
    const int grey = std::min(240, (color.red() + color.green() + color.blue()) / 3);
    return QColor(grey, grey, grey);
}

TZTMenuColors TZTMenuColors::FromPalette(const QPalette& palette)
{
    TZTMenuColors colors;
    const QColor face = rgbOf(clBtnFace, palette);
    const QColor highlight = rgbOf(clHighlight, palette);
    const QColor shadow = rgbOf(clBtnShadow, palette);
    colors.menuBar = face;
    colors.background = LightenColor(face, 86);
    colors.glyphColumn = LightenColor(face, 16);
    colors.selection = LightenColor(highlight, 68);
    colors.selectionFrame = highlight;
    colors.checkFill = LightenColor(highlight, 80);
    colors.checkFillSelected = LightenColor(highlight, 50);
    colors.disabledText = LightenColor(shadow, 10);
    colors.separator = LightenColor(shadow, 25);
    // Black stays readable on any palette: lightening by 68 percent leaves each channel of the
    // selection at 173 or more.
    colors.selectedText = Qt::black;
    // Read from the active group, so that the text does not depend on which window has the focus.
    colors.text = palette.color(QPalette::Active, QPalette::WindowText);
    return colors;
}

// The size an item needs in the flat look. The font metrics must be those of the font it is drawn
// with.
QSize MeasureMenuItem(const QFontMetrics& metrics, const QString& caption, const QString& shortcut,
    bool separator, bool hasSubMenu, bool barItem, const QSize& glyph)
{
    if (separator)
        return QSize(kMenuGlyphColumn + 5, 4);
    QString text = caption;
    // The three letters stand for the gap between caption and shortcut; they are only measured,
    // never drawn.
    if (!shortcut.trimmed().isEmpty())
        text += shortcut + QStringLiteral("WWW");
    int width = metrics.horizontalAdvance(text) + 5;
    // The mnemonic mark is not drawn as a character, so its width is taken off, once.
    if (text.contains(u'&'))
        width -= metrics.horizontalAdvance(u'&');
    if (!barItem && hasSubMenu)
        width += 6;
    // An invalid size counts as no glyph. Popup items then still get the full glyph column, which
    // keeps all captions in line; bar items get no column.
    QSize extent = glyph.isValid() ? glyph : QSize(0, 0);
    if (!barItem)
        extent.setWidth(std::max(extent.width(), kMenuGlyphColumn));
    width += extent.width();
    const int textHeight = metrics.height();
    // The larger of 1.75 text heights and the glyph with 3 pixels above and below. Text 13 high
    // gives 13 + 10 = 23 against 22 for a 16-pixel glyph; text 12 high gives 21, so the glyph
    // decides.
    const int height
        = std::max(textHeight + RoundHalfEvenToInt(textHeight * 0.75), extent.height() + 6);
    return QSize(width, height);
}

// Needs a running QApplication for the palette and the font. QProxyStyle takes ownership of the
// base style; without one, Fusion does the parts not drawn here.
TZTMenuStyle::TZTMenuStyle(QStyle* base)
    : QProxyStyle(base ? base : QStyleFactory::create(QStringLiteral("Fusion"))),
      m_colors(TZTMenuColors::FromPalette(QApplication::palette()))
{
    m_font = QApplication::font("QMenu");
    m_font.setFamily(QStringLiteral("Tahoma"));
}

bool TZTMenuStyle::keepsSystemLook(const QStyleOption* option, const QWidget* widget) const
{
    // Found by caption: asking the menu for the action at a point would lay the menu out
    // again from inside its own layout.
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (!item || !widget)
        return false;
    const QString caption = captionOf(item);
    // The first action with the caption decides, so items of the same menu that share a caption
    // also share the answer. Without a widget there are no actions to look through and the flat
    // look applies.
    for (const QAction* action : widget->actions()) {
        if (action->text().section(u'\t', 0, 0) == caption)
            return ComponentTag(action) == kKeepSystemLookTag;
    }
    return false;
}

int TZTMenuStyle::pixelMetric(
    PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    switch (metric) {
    case PM_MenuPanelWidth:
        // Matches the single line that PE_FrameMenu draws around the popup.
        return 1;
    case PM_MenuHMargin:
    case PM_MenuVMargin:
        return 1;
    case PM_MenuBarItemSpacing:
    case PM_MenuBarHMargin:
    case PM_MenuBarVMargin:
    case PM_MenuBarPanelWidth:
        // The bar adds nothing around its items; their whole room comes from sizeFromContents.
        return 0;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

QSize TZTMenuStyle::sizeFromContents(
    ContentsType type, const QStyleOption* option, const QSize& size, const QWidget* widget) const
{
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (!item || (type != CT_MenuItem && type != CT_MenuBarItem) || keepsSystemLook(option, widget))
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    const bool bar = type == CT_MenuBarItem;
    // The same 16 pixels that glyphImage asks the icon for.
    const QSize glyph = item->icon.isNull() ? QSize(0, 0) : QSize(16, 16);
    // Qt's bar adds no room of its own around an item: the tab's 7-pixel shadow gets its
    // own room so that it never covers the caption.
    if (bar)
        return MeasureMenuItem(
                   QFontMetrics(m_font), captionOf(item), QString(), false, false, true, glyph)
            + QSize(8, 0);
    return MeasureMenuItem(QFontMetrics(m_font), captionOf(item), shortcutOf(item),
        item->menuItemType == QStyleOptionMenuItem::Separator,
        item->menuItemType == QStyleOptionMenuItem::SubMenu, bar, glyph);
}

void TZTMenuStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
    QPainter* painter, const QWidget* widget) const
{
    switch (element) {
    case PE_PanelMenu:
        painter->fillRect(option->rect, m_colors.background);
        return;
    case PE_FrameMenu:
        painter->setPen(rgbOf(clBtnShadow, option->palette));
        painter->setBrush(Qt::NoBrush);
        // A one-pixel pen draws the right and bottom lines just outside the rectangle's size, so
        // it is shrunk by one to stay inside.
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        return;
    case PE_PanelMenuBar:
        painter->fillRect(option->rect, m_colors.menuBar);
        return;
    default:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
}

void TZTMenuStyle::drawControl(ControlElement element, const QStyleOption* option,
    QPainter* painter, const QWidget* widget) const
{
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    // Tested ahead of the item checks, so that the rest of the bar gets the same colour as its
    // items whatever option comes with it.
    if (element == CE_MenuBarEmptyArea) {
        painter->fillRect(option->rect, m_colors.menuBar);
        return;
    }
    if (!item || (element != CE_MenuItem && element != CE_MenuBarItem)
        || keepsSystemLook(option, widget)) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // Qt does not support exceptions passing through its event handling, so none may leave a paint
    // call.
    try {
        if (element == CE_MenuItem)
            drawPopupItem(item, painter, widget);
        else
            drawBarItem(item, painter, widget);
    } catch (...) {
        // A failed item keeps what was drawn of it.
    }
}

// Paints in the order background, selection, check mark, glyph, caption, shortcut, arrow, each
// over the one before. Coordinates on the canvas start at 0; only the final copy adds the item's
// own position.
void TZTMenuStyle::drawPopupItem(
    const QStyleOptionMenuItem* item, QPainter* painter, const QWidget* widget) const
{
    const QRect r = item->rect;
    const int W = r.width();
    const int H = r.height();
    const bool rightToLeft = item->direction == Qt::RightToLeft;
    const bool enabled = item->state & State_Enabled;
    // A disabled item is never highlighted, even with the mouse over it.
    const bool selected = (item->state & State_Selected) && enabled;
    const bool separator = item->menuItemType == QStyleOptionMenuItem::Separator;
    const QImage glyph = glyphImage(item, enabled);
    const bool hasGlyph = !glyph.isNull();

    // Drawn off-screen and copied in one piece, so that nothing flickers.
    QImage canvas(W, H, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&canvas);
    p.setFont(m_font);
    const QRect G = rightToLeft ? QRect(W - kMenuGlyphColumn, 0, kMenuGlyphColumn, H)
                                : QRect(0, 0, kMenuGlyphColumn, H);
    // A new QImage holds undefined pixels, so the whole canvas has to be filled first.
    p.fillRect(canvas.rect(), m_colors.background);
    p.fillRect(G, m_colors.glyphColumn);
    QRect T = rightToLeft ? QRect(0, 0, W - kMenuGlyphColumn, H)
                          : QRect(kMenuGlyphColumn, 0, W - kMenuGlyphColumn, H);

    if (separator) {
        p.setPen(m_colors.separator);
        // The line starts 7 pixels after the glyph column and runs to the far edge; in the 4-pixel
        // row of a separator it lies at y = 2.
        const int y = T.top() + RoundHalfEvenToInt(H / 2.0);
        if (rightToLeft)
            p.drawLine(T.left(), y, T.right() - 7, y);
        else
            p.drawLine(T.left() + 7, y, T.right(), y);
        p.end();
        painter->drawImage(r.topLeft(), canvas);
        return;
    }
    if (selected) {
        // Spans the glyph column as well and leaves one row free above and below, so that it does
        // not touch the neighbouring items.
        const QRect box(0, 1, W, H - 2);
        p.fillRect(box, m_colors.selection);
        p.setPen(m_colors.selectionFrame);
        p.setBrush(Qt::NoBrush);
        p.drawRect(box.adjusted(0, 0, -1, -1));
    }

    // Ticks and radio dots.
    QRect C = hasGlyph ? G.adjusted(1, 2, -3, -2)
                       : QRect(G.left() + (kMenuGlyphColumn - 10) / 2, (H - 10) / 2, 10, 10);
    // With a glyph the mark becomes a frame around it; without one it is a 10 by 10 box in the
    // middle of the column, holding a tick or a dot.
    const bool checked = item->checkType != QStyleOptionMenuItem::NotCheckable && item->checked;
    if (checked) {
        p.setRenderHint(QPainter::Antialiasing, false);
        const QColor pen = enabled ? m_colors.selectionFrame : m_colors.disabledText;
        const QColor fill = selected ? m_colors.checkFillSelected : m_colors.checkFill;
        p.setPen(pen);
        if (enabled)
            p.setBrush(fill);
        else
            p.setBrush(Qt::NoBrush);
        const QRect box = C.adjusted(0, 0, -1, -1);
        if (item->checkType == QStyleOptionMenuItem::Exclusive) {
            if (hasGlyph) {
                p.drawRoundedRect(box, 3, 3);
            } else {
                p.drawEllipse(box);
                p.setBrush(pen);
                p.drawEllipse(box.adjusted(2, 2, -2, -2));
            }
        } else {
            p.drawRect(box);
            if (!hasGlyph) {
                p.setPen(enabled ? QColor(Qt::black) : m_colors.disabledText);
                // QRect's right and bottom are the last pixels inside, so R and B are moved one
                // past the box. With L = 5 and Tp = 6 they are 15 and 16: the short stroke runs
                // from (6, 11) to (8, 13), the long one from (9, 13) up to (16, 6), and the other
                // lines thicken them.
                const int L = C.left(), Tp = C.top(), R = C.right() + 1, B = C.bottom() + 1;
                p.drawLine(L + 1, Tp + 5, L + 3, B - 3);
                p.drawLine(L + 2, Tp + 5, L + 3, B - 4);
                p.drawLine(L + 2, Tp + 4, L + 4, B - 4);
                p.drawLine(L + 4, B - 3, R + 1, Tp);
                p.drawLine(L + 4, B - 2, R - 3, Tp + 4);
            }
        }
    }

    if (hasGlyph) {
        // Centred and then one pixel left, or 2 pixels in when the glyph fills the column or is
        // wider.
        int x = glyph.width() < kMenuGlyphColumn
            ? G.left() + (kMenuGlyphColumn - glyph.width()) / 2 - 1
            : G.left() + 2;
        int y = G.top() + (H - glyph.height()) / 2;
        // A checked item's glyph is not lifted, so that it stays centred in its frame.
        if (selected && !checked) {
            // A drop shadow of the glyph's shape, then the glyph lifted by a pixel.
            const QColor shadow = DarkenColor(m_colors.selection, 50);
            QImage shape = glyph;
            // Writing through scanLine detaches the copy, so the glyph itself is unchanged. Each
            // pixel that is not fully transparent becomes solid shadow colour, which gives a
            // hard-edged silhouette.
            for (int sy = 0; sy < shape.height(); ++sy) {
                auto* row = reinterpret_cast<QRgb*>(shape.scanLine(sy));
                for (int sx = 0; sx < shape.width(); ++sx)
                    row[sx] = qAlpha(row[sx]) > 0 ? shadow.rgb() : 0;
            }
            p.drawImage(x + 1, y + 1, shape);
            --x;
            --y;
        }
        p.drawImage(x, y, glyph);
    }

    // The text in the middle of T, the shortcut right-aligned 10 pixels in.
    QColor textColor
        = enabled ? (selected ? m_colors.selectedText : m_colors.text) : m_colors.disabledText;
    p.setPen(textColor);
    const int textTop = T.top() + (H - QFontMetrics(m_font).height()) / 2;
    const QRect textRect(T.left() + 3, textTop, T.width() - 6, QFontMetrics(m_font).height());
    const int align = (rightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter
        | Qt::TextShowMnemonic | Qt::TextExpandTabs;
    if (item->menuItemType == QStyleOptionMenuItem::DefaultItem && enabled) {
        // The default item's caption stands out by four shadow passes, each in the colour
        // found under its corner, darkened.
        const struct {
            int dx, dy, amount;
        } passes[] = {{1, 0, 30}, {1, 2, 30}, {0, 1, 40}, {1, 1, 60}};
        for (const auto& pass : passes) {
            // The colour is read from the canvas as the earlier passes left it, so their order
            // affects the result. A corner outside the canvas falls back to the background.
            const QPoint corner = textRect.topLeft() + QPoint(pass.dx, pass.dy);
            const QColor under
                = canvas.rect().contains(corner) ? canvas.pixelColor(corner) : m_colors.background;
            p.setPen(DarkenColor(under, pass.amount));
            p.drawText(textRect.translated(pass.dx, pass.dy), align, captionOf(item));
        }
        // Back to the item's own colour for the caption, which goes over the shadow passes.
        p.setPen(textColor);
    }
    p.drawText(textRect, align, captionOf(item));
    const QString shortcut = shortcutOf(item);
    if (!shortcut.isEmpty()) {
        // textRect already stands 3 pixels inside T; another 7 make the 10.
        const QRect shortcutRect
            = textRect.adjusted(rightToLeft ? 7 : 0, 0, rightToLeft ? 0 : -7, 0);
        p.drawText(shortcutRect, (rightToLeft ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter,
            shortcut + QStringLiteral(" "));
    }
    if (item->menuItemType == QStyleOptionMenuItem::SubMenu) {
        // Copies only the general part of the option, which is enough for an arrow, and gives it
        // canvas coordinates and the caption's colour, so that it greys out with the text.
        QStyleOption arrow = *item;
        arrow.rect = rightToLeft ? QRect(2, 0, 10, H) : QRect(W - 12, 0, 10, H);
        arrow.palette.setColor(QPalette::ButtonText, textColor);
        arrow.palette.setColor(QPalette::WindowText, textColor);
        QProxyStyle::drawPrimitive(
            rightToLeft ? PE_IndicatorArrowLeft : PE_IndicatorArrowRight, &arrow, &p, widget);
    }
    // The painter has to finish before its image is copied.
    p.end();
    painter->drawImage(r.topLeft(), canvas);
}

void TZTMenuStyle::drawBarItem(
    const QStyleOptionMenuItem* item, QPainter* painter, const QWidget*) const
{
    const QRect r = item->rect;
    const int W = r.width();
    const int H = r.height();
    const bool enabled = item->state & State_Enabled;
    const bool open = (item->state & State_Sunken) && enabled;
    // An open item can be reported as selected too; the tab look then wins over the hover look.
    const bool hover = (item->state & State_Selected) && enabled && !open;
    const bool rightToLeft = item->direction == Qt::RightToLeft;
    const QColor c = m_colors.menuBar;

    QImage canvas(W, H, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&canvas);
    p.setFont(m_font);
    p.fillRect(canvas.rect(), c);
    if (open) {
        // The selection colour fills the entire cell, so the strip beside the tab must be
        // repainted in full by the shadow code below.
        p.fillRect(canvas.rect(), m_colors.selection);
        p.setPen(m_colors.selectionFrame);
        if (!rightToLeft) {
            // A raised tab with a soft shadow at its right.
            p.drawPolyline(QPolygon({{0, H - 1}, {0, 0}, {W - 8, 0}, {W - 8, H}}));
            // Each strip starts lower and is narrower and darker than the last. In the lower rows
            // this leaves, from the tab outwards, two columns darkened by 100, two by 60, one by
            // 30 and two by 10.
            p.fillRect(QRect(W - 7, 0, 7, H), DarkenColor(c, 10));
            p.fillRect(QRect(W - 7, 3, 5, H - 3), DarkenColor(c, 30));
            p.fillRect(QRect(W - 7, 5, 4, H - 5), DarkenColor(c, 60));
            p.fillRect(QRect(W - 7, 6, 2, H - 6), DarkenColor(c, 100));
            // DrawPolylineExclusive works on the image itself, and only one painter may be active
            // on an image at a time. Beginning again resets the painter, hence the second setFont;
            // the pen is set before the caption.
            p.end();
            // These lines soften the upper corner of the shadow, the first two in the plain bar
            // colour.
            DrawPolylineExclusive(canvas, {{W - 5, 1}, {W - 1, 1}, {W - 1, 6}}, c);
            DrawPolylineExclusive(canvas, {{W - 3, 2}, {W - 2, 2}, {W - 2, 3}, {W - 3, 3}}, c);
            DrawPolylineExclusive(canvas,
                {{W - 6, 3}, {W - 3, 3}, {W - 3, 6}, {W - 4, 6}, {W - 4, 3}}, DarkenColor(c, 10));
            DrawPolylineExclusive(canvas, {{W - 5, 5}, {W - 4, 5}, {W - 4, 9}}, DarkenColor(c, 30));
            DrawPolylineExclusive(canvas, {{W - 6, 5}, {W - 6, 7}}, DarkenColor(c, 40));
            p.begin(&canvas);
            p.setFont(m_font);
        } else {
            // Right to left the shadow is just 2 pixels wide, and the two rows above it get the
            // bar colour back.
            p.drawPolyline(QPolygon({{0, H - 1}, {0, 0}, {W - 3, 0}, {W - 3, H}}));
            p.fillRect(QRect(W - 2, 2, 2, H - 2), DarkenColor(c, 70));
            p.fillRect(QRect(W - 2, 0, 2, 2), c);
        }
    } else if (hover) {
        // Keeps out of the 7 shadow columns. The frame's right line falls on W - 8, just where the
        // left-to-right tab has its own, so it does not jump when the menu opens.
        p.fillRect(QRect(0, 0, W - 7, H), m_colors.selection);
        p.setPen(m_colors.selectionFrame);
        p.drawRect(QRect(0, 0, W - 7, H).adjusted(0, 0, -1, -1));
    }
    p.setPen(enabled ? (open ? m_colors.selectedText : m_colors.text) : m_colors.disabledText);
    // The same rectangle in all states, so that the caption stays put between plain, hover and
    // open.
    p.drawText(QRect(3, 0, W - 3, H), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic,
        captionOf(item));
    p.end();
    painter->drawImage(r.topLeft(), canvas);
}

} // namespace albumen
