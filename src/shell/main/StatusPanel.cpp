#include "shell/main/StatusPanel.h"

#include <QPainter>

#include <algorithm>

namespace albumen {

TStatusPanel::TStatusPanel(int width, bool centred, QWidget* parent)
    : QWidget(parent),
      width_(width),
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
    setProperty("shownText", text); // for the window report: the text is painted
    fitText();
    update();
}

void TStatusPanel::fitText()
{
    // Positions and sizes in millimetres and long translations were cut to "315.00 / 247.30 ...".
    const int icon = ownerDrawn_ && !icon_.isNull() ? 20 : 0;
    const int text = text_.isEmpty() ? 0 : fontMetrics().horizontalAdvance(text_) + 8;
    setFixedWidth(std::max(width_, 4 + icon + text));
}

void TStatusPanel::SetIcon(const QImage& icon)
{
    icon_ = icon;
    fitText();
    update();
}

void TStatusPanel::SetOwnerDrawn(bool ownerDrawn)
{
    if (ownerDrawn == ownerDrawn_)
        return;
    ownerDrawn_ = ownerDrawn;
    fitText();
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
    // Positions and sizes read from left to right in every language (in Hebrew "mm" went
    // to the front).
    painter.drawText(area,
        int(horizontal | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextForceLeftToRight),
        painter.fontMetrics().elidedText(text_, Qt::ElideRight, area.width()));
}

} // namespace albumen
