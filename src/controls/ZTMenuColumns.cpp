/*
 * Lays a run of menu actions out as a grid inside one widget and lets the mouse pick from it.
 * BreakMenuIntoColumns hides the actions and adds the grid to the menu; places gives each action
 * its column and row, cellSize one common cell, and ItemRect joins the two for painting and hit
 * testing. Nothing of the layout is cached, so a changed caption, font or style counts from the
 * next call on.
 */
#include "controls/ZTMenuColumns.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionMenuItem>
#include <QWidgetAction>

namespace albumen {

namespace {

constexpr char kColumnsBlockName[] = "MenuColumns";
// Pixels after the widest caption of every column.
constexpr int kColumnGap = 10;

} // namespace

TZTMenuColumns::TZTMenuColumns(QMenu* menu, const QList<QAction*>& items)
    : QWidget(menu),
      m_menu(menu)
{
    for (QAction* item : items)
        m_items.append(item);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
}

void TZTMenuColumns::initOption(QStyleOptionMenuItem& option, const QAction* action) const
{
    option.initFrom(m_menu ? static_cast<const QWidget*>(m_menu) : this);
    option.palette = m_menu ? m_menu->palette() : palette();
    option.font = m_menu ? m_menu->font() : font();
    option.fontMetrics = QFontMetrics(option.font);
    // Clears the flags initFrom took from the menu widget, such as its own hover state, so that a
    // cell shows only what is set here.
    option.state = QStyle::State_None;
    if (!action)
        return;
    option.text = action->text();
    option.icon = action->icon();
    option.menuItemType = QStyleOptionMenuItem::Normal;
    option.menuHasCheckableItems = true;
    option.maxIconWidth = 16;
    if (action->isCheckable())
        option.checkType = action->actionGroup() && action->actionGroup()->isExclusive()
            ? QStyleOptionMenuItem::Exclusive
            : QStyleOptionMenuItem::NonExclusive;
    option.checked = action->isChecked();
    // A hidden action reads as disabled whatever it was told; the block stands for the
    // menu's items, which are enabled with the menu (an item switched off explicitly is
    // still refused by its trigger).
    if (!m_menu || m_menu->isEnabled())
        option.state |= QStyle::State_Enabled;
}

QSize TZTMenuColumns::cellSize() const
{
    QStyle* look = m_menu ? m_menu->style() : style();
    QSize cell(0, 0);
    for (const auto& item : m_items) {
        if (!item)
            continue;
        QStyleOptionMenuItem option;
        initOption(option, item);
        // Serves styles that build on the contents size; TZTMenuStyle measures the caption itself
        // and passes this size on only for items that keep the system look.
        const QSize text(
            option.fontMetrics.horizontalAdvance(option.text) + 8, option.fontMetrics.height());
        cell = cell.expandedTo(look->sizeFromContents(QStyle::CT_MenuItem, &option, text, m_menu));
    }
    // Room after each caption, which the measure leaves to the menu's own margin: without
    // it a caption runs into the next column's glyph strip.
    if (!cell.isEmpty())
        cell.rwidth() += kColumnGap;
    return cell;
}

QList<QPoint> TZTMenuColumns::places() const
{
    QList<QPoint> result;
    int column = 0;
    int row = 0;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const QAction* item = m_items[i];
        // A break on the first item is ignored, as it would leave an empty column. Five items with
        // breaks at indexes 2 and 4 land at (0,0), (0,1), (1,0), (1,1) and (2,0).
        if (i > 0 && item && item->property(kColumnBreakProperty).toBool()) {
            ++column;
            row = 0;
        }
        // A deleted action keeps its place, so that indexes into places and m_items stay in step.
        result.append(QPoint(column, row));
        ++row;
    }
    return result;
}

int TZTMenuColumns::ColumnCount() const
{
    const QList<QPoint> all = places();
    // Columns only ever grow along the list, so the last item stands in the highest one.
    return all.isEmpty() ? 0 : all.last().x() + 1;
}

QRect TZTMenuColumns::ItemRect(int index) const
{
    const QList<QPoint> all = places();
    if (index < 0 || index >= all.size())
        return {};
    const QSize cell = cellSize();
    int column = all[index].x();
    // Right to left, the first column stands at the right.
    if (layoutDirection() == Qt::RightToLeft)
        column = ColumnCount() - 1 - column;
    return QRect(QPoint(column * cell.width(), all[index].y() * cell.height()), cell);
}

int TZTMenuColumns::ItemAt(QPoint at) const
{
    for (int i = 0; i < Count(); ++i) {
        if (ItemRect(i).contains(at))
            return i;
    }
    // Also the answer for the blank space under a column shorter than the longest.
    return -1;
}

QSize TZTMenuColumns::sizeHint() const
{
    const QList<QPoint> all = places();
    int rows = 0;
    for (const QPoint& place : all)
        rows = std::max(rows, place.y() + 1);
    const QSize cell = cellSize();
    return QSize(cell.width() * ColumnCount(), cell.height() * rows);
}

void TZTMenuColumns::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyle* look = m_menu ? m_menu->style() : style();
    for (int i = 0; i < Count(); ++i) {
        QStyleOptionMenuItem option;
        initOption(option, m_items[i]);
        option.rect = ItemRect(i);
        option.menuRect = rect();
        option.direction = layoutDirection();
        if (i == m_hot && (option.state & QStyle::State_Enabled))
            option.state |= QStyle::State_Selected;
        // The menu is passed as the widget because TZTMenuStyle searches the widget's actions for
        // the item's tag.
        look->drawControl(QStyle::CE_MenuItem, &option, &painter, m_menu);
    }
}

void TZTMenuColumns::mouseMoveEvent(QMouseEvent* event)
{
    const int hot = ItemAt(event->position().toPoint());
    if (hot != m_hot) {
        m_hot = hot;
        update();
    }
}

void TZTMenuColumns::leaveEvent(QEvent*)
{
    m_hot = -1;
    update();
}

void TZTMenuColumns::mouseReleaseEvent(QMouseEvent* event)
{
    const int index = ItemAt(event->position().toPoint());
    // The action may have been deleted while the menu was open; its pointer is then null and the
    // release does nothing, as on blank space.
    QAction* item = index >= 0 ? m_items[index].data() : nullptr;
    if (!item)
        return;
    // The menus close first, as they do for any chosen item; then the choice runs.
    while (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    item->trigger();
}

QWidgetAction* BreakMenuIntoColumns(QMenu* menu, int first)
{
    // Must come before the actions are read, or the old block would be taken for one of the items.
    // Deleting it removes it from the menu together with its widget.
    for (auto* old : menu->findChildren<QWidgetAction*>(QLatin1String(kColumnsBlockName)))
        delete old;
    QList<QAction*> items;
    bool breaks = false;
    const QList<QAction*> all = menu->actions();
    for (qsizetype i = first; i < all.size(); ++i) {
        items.append(all[i]);
        // The item at `first` does not count, in line with places, which ignores a break on its
        // first item. An index past the end gives no items and no block; a negative one is not
        // allowed.
        breaks = breaks || (i > first && all[i]->property(kColumnBreakProperty).toBool());
    }
    // Also shows the items again that an earlier call had hidden, when none of them breaks any
    // more.
    for (QAction* item : items)
        item->setVisible(!breaks);
    if (!breaks)
        return nullptr;
    auto* block = new QWidgetAction(menu);
    block->setObjectName(QLatin1String(kColumnsBlockName));
    auto* columns = new TZTMenuColumns(menu, items);
    // ItemRect mirrors the columns by the widget's own direction, so it has to match the menu's.
    columns->setLayoutDirection(menu->layoutDirection());
    block->setDefaultWidget(columns);
    menu->addAction(block);
    return block;
}

} // namespace albumen
