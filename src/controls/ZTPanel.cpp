#include "controls/ZTPanel.h"

#include "controls/NotifyEvent.h"

#include <QPainter>

namespace albumen {

TZTPanel::TZTPanel(QWidget* parent) : TZTCustomPanel(parent)
{
}

void TZTPanel::SetEdgeBorders(int sides)
{
    m_edgeBorders = sides & 0x0F;
    update();
}

void TZTPanel::SetTransparent(bool transparent)
{
    if (m_transparent != transparent) {
        m_transparent = transparent;
        update();
    }
}

void TZTPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (OnDraw) {
        FireGuarded([&] { OnDraw(this, painter); });
        return;
    }
    // A transparent panel paints nothing: Qt draws the parent behind a widget that does
    // not fill its background.
    if (!m_transparent)
        PaintStandard(painter, true);
}

} // namespace albumen
