#pragma once

// The popup menu class the panels create at run time, and the invisible helper that pops
// a menu up at a cell of the format-template grid.

#include <QMenu>
#include <QPointer>
#include <QWidget>

namespace albumen {

class TZTPopupMenu : public QMenu {
    Q_OBJECT

public:
    using QMenu::QMenu;
};

class TZTPopupHelper : public QWidget {
    Q_OBJECT

public:
    explicit TZTPopupHelper(QWidget* parent = nullptr);

    QPointer<QMenu> PopupMenu;
    // Pops the menu up at the helper's client point (4, 4); nothing without a menu.
    void ShowMenu();
};

} // namespace albumen
