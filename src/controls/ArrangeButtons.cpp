/*
 * Places the items in one pass with two cursors: x moves right from the left edge, right moves
 * left from the other. Each item adds exactly one rectangle, so results match items by index.
 */
#include "controls/ArrangeButtons.h"

namespace albumen {

QList<QRect> ArrangeToolItems(const QList<TToolItem>& items, const TToolBarMetrics& metrics)
{
    QList<QRect> result;
    int x = metrics.borderWidth + 1;
    int right = metrics.clientWidth - metrics.borderWidth - 1;
    const int y = metrics.borderWidth + 1 + (metrics.edgeTop ? 1 : 0);
    for (const TToolItem& item : items) {
        // A hidden item moves neither cursor and so leaves no gap.
        if (!item.visible) {
            result.append(item.bounds);
            continue;
        }
        int width = item.bounds.width();
        if (item.kind == TToolItemKind::ToolButton) {
            switch (item.style) {
            case TToolItemStyle::Button:
            case TToolItemStyle::Check:
                width = metrics.buttonWidth;
                break;
            case TToolItemStyle::Divider:
                width = 8;
                break;
            case TToolItemStyle::DropDown: // no bar of the program has one: its own width
            case TToolItemStyle::Separator:
                break;
            }
        }
        QRect bounds;
        if (item.alignRight) {
            // The first right-aligned item ends up outermost: with right at 149 and width 23 it
            // starts at 126, the next at 103.
            bounds = QRect(right - width, y, width, metrics.buttonHeight);
            right -= width;
        } else if (item.kind == TToolItemKind::LabelOrCombo) {
            const int height = item.bounds.height();
            // With y 2 and button height 22, a label 16 high gets 2 + (22 - 16 + 2 - 1) / 2 = 5.
            bounds = QRect(x, y + (metrics.buttonHeight - height + y - 1) / 2, width, height);
            x += width;
        } else {
            bounds = QRect(x, y, width, metrics.buttonHeight);
            x += width;
        }
        result.append(bounds);
    }
    return result;
}

} // namespace albumen
