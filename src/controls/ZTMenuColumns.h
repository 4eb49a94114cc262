#pragma once

// Menu items laid out in columns. Qt's menus start a new column only when the screen is
// full; a long list of choices (the page counts of a book) breaks into columns where its
// items say so: an item whose dynamic property "columnbreak" is true starts a new column.
// The block stands in the menu as one widget action; the items stay in the menu, hidden,
// so that code that finds them there keeps working. Each cell is drawn by the menu's own
// style as a menu item, so the flat look applies whenever the menu has it.

#include <QList>
#include <QPointer>
#include <QWidget>

class QAction;
class QMenu;
class QStyleOptionMenuItem;
class QWidgetAction;

namespace albumen {

inline constexpr char kColumnBreakProperty[] = "columnbreak";

class TZTMenuColumns : public QWidget {
    Q_OBJECT

public:
    TZTMenuColumns(QMenu* menu, const QList<QAction*>& items);

    int Count() const { return int(m_items.size()); }
    // The cell of an item (index into the items given), in the widget's coordinates.
    QRect ItemRect(int index) const;
    int ColumnCount() const;
    // The item under a point; -1 for none.
    int ItemAt(QPoint at) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void initOption(QStyleOptionMenuItem& option, const QAction* action) const;
    QSize cellSize() const;
    // Row and column of every item.
    QList<QPoint> places() const;

    QPointer<QMenu> m_menu;
    QList<QPointer<QAction>> m_items;
    int m_hot = -1;
};

// Shows the items of the menu from index `first` on in columns, when any of them starts a
// new column; the block from an earlier call goes first. Returns the block's action, or
// none when the items form one column (they then show as usual).
QWidgetAction* BreakMenuIntoColumns(QMenu* menu, int first);

} // namespace albumen
