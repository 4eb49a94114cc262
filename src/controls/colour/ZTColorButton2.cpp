/*
 * Shows a colour as a square icon on the button and changes it through the palette. SetColor is
 * the one place that stores the colour, and it redraws the icon; the palette and ColorWin use the
 * form with red in the low byte, converted on the way in and out. Only DropDown fires
 * OnColorSelect, after the new colour is stored.
 */
#include "controls/colour/ZTColorButton2.h"

#include "controls/ControlColors.h"
#include "controls/colour/ZTColorPopup.h"
#include "foundation/ui/ZTCommonUtilities.h"

#include <QPainter>

namespace albumen {

TZTColorButton2::TZTColorButton2(QWidget* parent) : QToolButton(parent)
{
    setAutoRaise(true);
    connect(this, &QToolButton::clicked, this, [this] { DropDown(); });
}

void TZTColorButton2::SetColor(std::uint32_t color)
{
    // The colour starts at 0, so the glyph flag lets a first SetColor(0) draw its swatch.
    if (color == m_color && m_hasGlyph)
        return;
    m_color = color;
    buildGlyph();
}

void TZTColorButton2::buildGlyph()
{
    const int side = height() - 7;
    if (side <= 0) {
        setIcon(QIcon());
        m_hasGlyph = false;
        return;
    }
    QPixmap glyph(side, side);
    QPainter painter(&glyph);
    painter.fillRect(glyph.rect(), QColor::fromRgb(m_color | 0xFF000000));
    painter.setPen(Qt::black);
    // A one-pixel pen covers one pixel more than the given size, hence side - 1.
    painter.drawRect(0, 0, side - 1, side - 1);
    painter.end();
    setIconSize(glyph.size());
    setIcon(QIcon(glyph));
    m_hasGlyph = true;
}

void TZTColorButton2::resizeEvent(QResizeEvent* event)
{
    QToolButton::resizeEvent(event);
    // The swatch follows the button's height.
    if (m_hasGlyph && iconSize().height() != height() - 7)
        buildGlyph();
}

QString TZTColorButton2::ColorHex() const
{
    // Lower-case digits here, as the style texts that read this property expect; the
    // foundation's FormatColorARGB writes upper case.
    return QStringLiteral("#FF%1").arg(m_color & 0xFFFFFF, 6, 16, QLatin1Char('0'));
}

TColor TZTColorButton2::ColorWin() const
{
    return Color32ToColor(m_color);
}

void TZTColorButton2::SetColorWin(TColor color)
{
    SetColor(ColorToColor32(ResolveControlColor(color, palette()), 255));
}

void TZTColorButton2::DropDown()
{
    // The palette works on a copy, so dismissing it leaves the button's colour alone.
    TColor color = Color32ToColor(m_color);
    if (!ShowColorPopup(this, color, m_options))
        return;
    SetColor(ColorToColor32(ResolveControlColor(color, palette()), 255));
    Fire(OnColorSelect, this);
}

TZTColorButtonHelper::TZTColorButtonHelper(QWidget* parent) : QWidget(parent)
{
    hide();
}

} // namespace albumen
