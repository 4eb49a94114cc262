#pragma once

// The tool bar's layout as a pure function, so that it can be checked without a window:
// children lined up from the left (right-aligned ones from the right), buttons of a
// common size, dividers 8 pixels wide, labels and combo boxes centred on the button row.

#include <QList>
#include <QRect>

namespace albumen {

enum class TToolItemStyle { Button, Check, DropDown, Separator, Divider };

enum class TToolItemKind {
    ToolButton, // TZTToolButton and TZTToolbarButton
    LabelOrCombo,
    Other,
};

struct TToolItem {
    TToolItemKind kind = TToolItemKind::Other;
    TToolItemStyle style = TToolItemStyle::Button;
    QRect bounds; // the current bounds
    bool visible = true;
    bool alignRight = false;
};

struct TToolBarMetrics {
    int clientWidth = 150;
    int borderWidth = 0;
    bool edgeTop = true; // EdgeBorders holds ebTop
    int buttonWidth = 23;
    int buttonHeight = 22;
};

// The new bounds of every item, in the given order; invisible items keep theirs.
QList<QRect> ArrangeToolItems(const QList<TToolItem>& items, const TToolBarMetrics& metrics);

} // namespace albumen
