/*
 * Opens a menu at a fixed offset from a helper widget kept off the screen.
 */
#include "controls/ZTPopupMenu.h"

namespace albumen {

TZTPopupHelper::TZTPopupHelper(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_DontShowOnScreen);
}

void TZTPopupHelper::ShowMenu()
{
    if (PopupMenu)
        PopupMenu->popup(mapToGlobal(QPoint(4, 4)));
}

} // namespace albumen
