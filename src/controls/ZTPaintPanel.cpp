/*
 * Paints a panel in two layers: the handler's drawing first, then the standard painting over it.
 */
#include "controls/ZTPaintPanel.h"

#include "controls/NotifyEvent.h"

#include <QPainter>

namespace albumen {

TZTPaintPanel::TZTPaintPanel(QWidget* parent) : TZTCustomPanel(parent)
{
}

void TZTPaintPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (OnDraw) {
        // Keeps the handler's pen, clip or transform from leaking into PaintStandard.
        painter.save();
        FireGuarded([&] { OnDraw(this, painter); });
        painter.restore();
    }
    PaintStandard(painter, false);
}

} // namespace albumen
