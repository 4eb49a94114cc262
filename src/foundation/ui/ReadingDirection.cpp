#include "foundation/ui/ReadingDirection.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QRect>
#include <QWidget>

#include <algorithm>

namespace albumen {

int RightToLeftTextMargin(const QFontMetrics& metrics)
{
    return metrics.horizontalAdvance(QLatin1Char(' ')) + 1;
}

void KeepRightToLeftTextInside(QLabel* label)
{
    if (!label || label->layoutDirection() != Qt::RightToLeft)
        return;
    const int margin = RightToLeftTextMargin(label->fontMetrics());
    const QMargins old = label->contentsMargins();
    label->setContentsMargins(
        std::max(old.left(), margin), old.top(), std::max(old.right(), margin), old.bottom());
}

void KeepWrappedTextsInside(QWidget* container)
{
    if (!container)
        return;
    for (QLabel* label : container->findChildren<QLabel*>())
        if (label->wordWrap())
            KeepRightToLeftTextInside(label);
}

void DrawLineText(QPainter& painter, const QRect& box, int indent, const QString& text,
    bool rightToLeft, int flags)
{
    painter.save();
    // The painter's direction decides the text's reading order and, without AlignAbsolute,
    // which edge "left" is: a list's painter reads right to left in a right-to-left window.
    painter.setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    QRect room = box;
    if (rightToLeft) {
        const int margin = RightToLeftTextMargin(painter.fontMetrics());
        room.adjust(margin, 0, -std::max(indent, margin), 0);
    } else {
        room.adjust(indent, 0, 0, 0);
    }
    const int horizontal = int(Qt::AlignAbsolute) | (rightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    painter.drawText(room, (flags & ~int(Qt::AlignHorizontal_Mask)) | horizontal, text);
    painter.restore();
}

QString LeftToRightRun(const QString& text)
{
    return QChar(0x2066) + text + QChar(0x2069); // LRI ... PDI
}

} // namespace albumen
