/*
 * Paints the panel in the base class's standard way or, when transparent, as two bevels with
 * nothing filled behind them.
 */
#include "controls/Align.h"

#include <QPainter>

namespace albumen {

TAlign::TAlign(QWidget* parent) : TZTCustomPanel(parent)
{
}

void TAlign::SetTransparent(bool transparent)
{
    if (m_transparent != transparent) {
        m_transparent = transparent;
        update();
    }
}

void TAlign::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!m_transparent) {
        PaintStandard(painter, true);
        return;
    }
    QRect area = rect();
    DrawBevel(painter, area, BevelOuter(), BevelWidth(), palette());
    // The border lies between the bevels, so the area shrinks on all four sides first.
    area.adjust(BorderWidth(), BorderWidth(), -BorderWidth(), -BorderWidth());
    DrawBevel(painter, area, BevelInner(), BevelWidth(), palette());
}

} // namespace albumen
