#include "shell/main/StatusPanel.h"

#include <QPainter>

namespace albumen {

TStatusPanel::TStatusPanel(int width, bool centred, QWidget* parent)
    : QWidget(parent),
      centred_(centred)
{
    setFixedWidth(width);
    setMinimumHeight(18);
}

void TStatusPanel::SetText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    update();
}

void TStatusPanel::SetIcon(const QImage& icon)
{
    icon_ = icon;
    update();
}

void TStatusPanel::SetOwnerDrawn(bool ownerDrawn)
{
    if (ownerDrawn == ownerDrawn_)
        return;
    ownerDrawn_ = ownerDrawn;
    update();
}

void TStatusPanel::paintEvent(QPaintEvent*)
{
    if (Suspended)
        return;
    QPainter painter(this);
    QRect area = rect().adjusted(2, 0, -2, 0);
    if (ownerDrawn_ && !icon_.isNull()) {
        painter.drawImage(area.left(), (area.top() + area.bottom() + 1 - 16) / 2, icon_);
        area.setLeft(area.left() + 20);
    }
    if (text_.isEmpty())
        return;
    painter.setPen(palette().color(QPalette::WindowText));
    const Qt::Alignment horizontal = centred_ ? Qt::AlignHCenter : Qt::AlignLeft;
    painter.drawText(area, int(horizontal | Qt::AlignVCenter | Qt::TextSingleLine),
        painter.fontMetrics().elidedText(text_, Qt::ElideRight, area.width()));
}

} // namespace albumen
