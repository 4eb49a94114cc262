/*
 * Paints a panel from the outside in: outer bevel, border frame, inner bevel, background and
 * caption. The setters store their value and ask for a repaint, and paintEvent hands the work to
 * PaintStandard, which descendants can call with or without the background. An invalid panel
 * colour leaves out both the frame and the fill.
 */
#include "controls/ZTCustomPanel.h"

#include "controls/ControlColors.h"

#include <QPainter>

namespace albumen {

TZTCustomPanel::TZTCustomPanel(QWidget* parent) : QWidget(parent)
{
}

void TZTCustomPanel::SetColor(TColor color)
{
    if (m_color != color) {
        m_color = color;
        update();
    }
}

void TZTCustomPanel::SetCaption(const QString& caption)
{
    if (m_caption != caption) {
        m_caption = caption;
        update();
    }
}

void TZTCustomPanel::SetAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void TZTCustomPanel::SetBevelInner(TBevelCut cut)
{
    m_bevelInner = cut;
    update();
}

void TZTCustomPanel::SetBevelOuter(TBevelCut cut)
{
    m_bevelOuter = cut;
    update();
}

void TZTCustomPanel::SetBevelWidth(int width)
{
    // Zero and negative widths become 1; a panel without a bevel is made with bvNone, not with a
    // width of 0.
    m_bevelWidth = std::max(1, width);
    update();
}

void TZTCustomPanel::SetBorderWidth(int width)
{
    m_borderWidth = std::max(0, width);
    update();
}

QColor TZTCustomPanel::BackgroundColor() const
{
    return ControlColorToQColor(m_color, palette());
}

void TZTCustomPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintStandard(painter, true);
}

void TZTCustomPanel::PaintStandard(QPainter& painter, bool fillBackground)
{
    QRect area = rect();
    const QColor color = BackgroundColor();
    DrawBevel(painter, area, m_bevelOuter, m_bevelWidth, palette());
    // Without a valid colour no frame is drawn, but the area still moves in by the border width,
    // so the inner bevel keeps its distance from the outer one.
    if (color.isValid())
        Frame3D(painter, area, color, color, m_borderWidth);
    else
        area.adjust(m_borderWidth, m_borderWidth, -m_borderWidth, -m_borderWidth);
    DrawBevel(painter, area, m_bevelInner, m_bevelWidth, palette());
    if (fillBackground && color.isValid())
        painter.fillRect(area, color);
    if (m_caption.isEmpty())
        return;
    painter.setFont(font());
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    // Centred vertically by the height of "W", as the panels always were.
    const int textHeight = painter.fontMetrics().boundingRect(QStringLiteral("W")).height();
    // Measured within the area left inside the bevels: 30 high with a text height of 14 puts the
    // text 8 below its top.
    const QRect textRect(
        area.left(), area.top() + (area.height() - textHeight) / 2, area.width(), textHeight);
    int flags = Qt::TextSingleLine | Qt::TextExpandTabs | Qt::AlignVCenter;
    // Only the horizontal part of the alignment is used; vertical flags given to SetAlignment have
    // no effect.
    flags |= static_cast<int>(m_alignment & Qt::AlignHorizontal_Mask);
    painter.drawText(textRect, flags, m_caption);
}

} // namespace albumen
