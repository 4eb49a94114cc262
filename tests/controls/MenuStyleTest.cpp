#include "controls/ComponentTag.h"
#include "controls/ZTMenu.h"
#include "controls/ZTMenuColumns.h"
#include "controls/ZTMenuStyle.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QWidgetAction>

#include "TestSupport.h"

namespace albumen {
namespace {

TEST(MenuColours, LightenDarkenAndGrey)
{
    struct Case {
        int value, percent, expected;
    };
    const Case cases[] = {
        {0, 10, 26}, // 25.5: halves go to the even neighbour
        {0, 30, 76}, // 76.5
        {0, 50, 128}, // 127.5
        {255, 86, 255},
        {100, 150, 255}, // capped at 100 %
        {200, 0, 200},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LightenColor(QColor(c.value, c.value, c.value), c.percent).red(), c.expected)
            << c.value << " " << c.percent;
    EXPECT_EQ(DarkenColor(QColor(100, 100, 100), 30), QColor(70, 72, 70));
    EXPECT_EQ(DarkenColor(QColor(10, 255, 10), 30), QColor(0, 227, 0));
    EXPECT_EQ(DarkenColor(QColor(10, 0, 10), -250), QColor(255, 252, 255));
    EXPECT_EQ(GreyOf(QColor(250, 250, 250)), QColor(240, 240, 240));
    EXPECT_EQ(GreyOf(QColor(10, 20, 31)), QColor(20, 20, 20));

    QPalette palette;
    palette.setColor(QPalette::Button, QColor(212, 208, 200));
    palette.setColor(QPalette::Highlight, QColor(10, 36, 106));
    palette.setColor(QPalette::Dark, QColor(128, 128, 128));
    const TZTMenuColors colors = TZTMenuColors::FromPalette(palette);
    EXPECT_EQ(colors.background, LightenColor(QColor(212, 208, 200), 86));
    EXPECT_EQ(colors.glyphColumn, LightenColor(QColor(212, 208, 200), 16));
    EXPECT_EQ(colors.selection, LightenColor(QColor(10, 36, 106), 68));
    EXPECT_EQ(colors.selectionFrame, QColor(10, 36, 106));
    EXPECT_EQ(colors.separator, LightenColor(QColor(128, 128, 128), 25));
}

TEST(MenuMeasure, TextShortcutSubMenuGlyphAndSeparators)
{
    const QFontMetrics metrics(QApplication::font());
    const int h = metrics.height();
    const QSize separator = MeasureMenuItem(metrics, "-", "", true, false, false, {});
    EXPECT_EQ(separator.height(), 4);
    const QSize file = MeasureMenuItem(metrics, "&File", "", false, false, false, {});
    EXPECT_EQ(file.width(),
        metrics.horizontalAdvance("&File") + 5 - metrics.horizontalAdvance('&') + kMenuGlyphColumn);
    EXPECT_EQ(file.height(), std::max(h + static_cast<int>(std::nearbyint(h * 0.75)), 6));
    const QSize save = MeasureMenuItem(metrics, "Save", "Ctrl+S", false, false, false, {});
    EXPECT_EQ(save.width(), metrics.horizontalAdvance("SaveCtrl+SWWW") + 5 + kMenuGlyphColumn);
    const QSize sub = MeasureMenuItem(metrics, "Save", "", false, true, false, {});
    EXPECT_EQ(sub.width(), metrics.horizontalAdvance("Save") + 5 + 6 + kMenuGlyphColumn);
    // On the bar there is no glyph column and no arrow.
    const QSize bar = MeasureMenuItem(metrics, "Save", "", false, true, true, {});
    EXPECT_EQ(bar.width(), metrics.horizontalAdvance("Save") + 5);
    // A tall glyph makes the row taller.
    EXPECT_EQ(MeasureMenuItem(metrics, "x", "", false, false, false, {32, 40}).height(),
        std::max(46, h + static_cast<int>(std::nearbyint(h * 0.75))));
}

TEST(ZTMenu, HooksMenusKeepsTag999AndUnhooks)
{
    QMainWindow window;
    QMenuBar* bar = window.menuBar();
    QMenu* file = bar->addMenu("&File");
    QMenu* recent = file->addMenu("Recent");
    file->addAction("Open");
    QMenuBar other;
    SetComponentTag(&other, 999);
    auto* otherMenu = new QMenu(&window);
    TZTMenu menu(&window);
    EXPECT_EQ(TZTMenu::Current(), &menu);
    menu.SetActive(true);
    EXPECT_EQ(bar->style(), menu.Style());
    EXPECT_EQ(file->style(), menu.Style());
    EXPECT_EQ(recent->style(), menu.Style());
    EXPECT_EQ(otherMenu->style(), menu.Style());
    EXPECT_FALSE(bar->isNativeMenuBar());
    menu.HookMenu(&other);
    EXPECT_NE(other.style(), menu.Style());
    // Handlers set by other code are left alone when switching off.
    QStyle* foreign = QApplication::style();
    otherMenu->setStyle(foreign);
    menu.SetActive(false);
    EXPECT_NE(file->style(), menu.Style());
    EXPECT_EQ(otherMenu->style(), foreign);
    // A menu built later is hooked through the current component.
    menu.SetActive(true);
    QMenu later;
    TZTMenu::Current()->HookMenu(&later);
    EXPECT_EQ(later.style(), menu.Style());
    // A window shown later gets its menus through the current component by itself.
    QMainWindow dialog;
    QMenu* tools = dialog.menuBar()->addMenu("&Tools");
    dialog.show();
    EXPECT_EQ(dialog.menuBar()->style(), menu.Style());
    EXPECT_EQ(tools->style(), menu.Style());
}

// The component lives among its window's children and goes with them; a popup of another
// window that it looked after gets the plain look back.
TEST(ZTMenu, GoesWithItsWindowAndGivesTheLookBack)
{
    QMenu elsewhere;
    auto* window = new QMainWindow;
    window->menuBar()->addMenu("&File")->addAction("Open");
    auto* component = new TZTMenu(window);
    component->SetActive(true);
    component->HookMenu(&elsewhere);
    ASSERT_EQ(elsewhere.style(), component->Style());
    ASSERT_TRUE(elsewhere.testAttribute(Qt::WA_SetFont));
    delete window;
    EXPECT_EQ(TZTMenu::Current(), nullptr);
    EXPECT_EQ(elsewhere.style(), QApplication::style());
    EXPECT_FALSE(elsewhere.testAttribute(Qt::WA_SetFont));
}

TEST(ZTMenuStyle, PopupRowsPaintTheirColours)
{
    QWidget window;
    TZTMenu component(&window);
    component.SetActive(true);
    QMenu menu(&window);
    component.HookMenu(&menu);
    menu.addAction("First");
    menu.addSeparator();
    QAction* off = menu.addAction("Disabled");
    off->setEnabled(false);
    QAction* checked = menu.addAction("Checked");
    checked->setCheckable(true);
    checked->setChecked(true);
    const TZTMenuColors& colors = component.Style()->Colors();
    const QImage image = menu.grab().toImage();
    const QRect first = menu.actionGeometry(menu.actions()[0]);
    const int y = first.center().y();
    EXPECT_EQ(image.pixelColor(first.left() + 3, y).rgb(), colors.glyphColumn.rgb());
    EXPECT_EQ(image.pixelColor(first.right() - 3, y).rgb(), colors.background.rgb());
    const QRect line = menu.actionGeometry(menu.actions()[1]);
    EXPECT_EQ(line.height(), 4);
    EXPECT_EQ(image.pixelColor(line.left() + 40, line.top() + 2).rgb(), colors.separator.rgb());
    // The tick box of a checked item without a glyph: 10 x 10, centred in the column.
    const QRect tick = menu.actionGeometry(checked);
    EXPECT_EQ(image.pixelColor(tick.left() + 7, tick.top() + (tick.height() - 10) / 2).rgb(),
        colors.selectionFrame.rgb());
}

// Seventeen choices whose 5th, 11th and 17th start new columns show as four columns in
// the menu (the items themselves stay in the menu, hidden); each cell is drawn in the
// menu's look, and a click chooses the item as the menu would.
TEST(MenuColumns, ItemsBreakIntoColumnsWhereTheySay)
{
    QWidget window;
    TZTMenu component(&window);
    component.SetActive(true);
    QMenu menu(&window);
    component.HookMenu(&menu);
    menu.addAction("Insert");
    menu.addSeparator();
    auto* group = new QActionGroup(&menu);
    for (int i = 0; i < 17; ++i) {
        QAction* item = menu.addAction(QStringLiteral("%1 pages").arg(24 + 2 * i));
        item->setCheckable(true);
        item->setProperty(kColumnBreakProperty, i == 4 || i == 10 || i == 16);
        group->addAction(item);
    }
    menu.actions()[5]->setChecked(true);
    QWidgetAction* block = BreakMenuIntoColumns(&menu, 2);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(BreakMenuIntoColumns(&menu, 2) != nullptr, true); // a second call replaces it
    block = menu.findChild<QWidgetAction*>();
    auto* columns = qobject_cast<TZTMenuColumns*>(block->defaultWidget());
    ASSERT_NE(columns, nullptr);
    EXPECT_EQ(menu.findChildren<TZTMenuColumns*>().size(), 1);
    EXPECT_EQ(columns->ColumnCount(), 4);
    const QSize cell = columns->ItemRect(0).size();
    EXPECT_EQ(columns->ItemRect(3).topLeft(), QPoint(0, 3 * cell.height()));
    EXPECT_EQ(columns->ItemRect(4).topLeft(), QPoint(cell.width(), 0));
    EXPECT_EQ(columns->ItemRect(10).topLeft(), QPoint(2 * cell.width(), 0));
    EXPECT_EQ(columns->ItemRect(15).topLeft(), QPoint(2 * cell.width(), 5 * cell.height()));
    EXPECT_EQ(columns->ItemRect(16).topLeft(), QPoint(3 * cell.width(), 0));
    EXPECT_EQ(columns->sizeHint(), QSize(4 * cell.width(), 6 * cell.height()));
    for (int i = 2; i < 19; ++i)
        EXPECT_FALSE(menu.actions()[i]->isVisible()) << i;
    EXPECT_TRUE(menu.actions()[0]->isVisible());

    // Drawn as the menu's rows: the tinted glyph column at the left of every cell.
    const QImage image = menu.grab().toImage();
    const QPoint origin = menu.actionGeometry(block).topLeft();
    const TZTMenuColors& colors = component.Style()->Colors();
    for (int i : {0, 4, 12}) {
        const QRect r = columns->ItemRect(i).translated(origin);
        EXPECT_EQ(image.pixelColor(r.left() + 2, r.top() + 2).rgb(), colors.glyphColumn.rgb()) << i;
        EXPECT_EQ(image.pixelColor(r.right() - 3, r.center().y()).rgb(), colors.background.rgb())
            << i;
    }

    QAction* chosen = nullptr;
    QObject::connect(&menu, &QMenu::triggered, [&](QAction* item) { chosen = item; });
    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    QTest::mouseClick(columns, Qt::LeftButton, {}, columns->ItemRect(11).center());
    EXPECT_EQ(chosen, menu.actions()[2 + 11]);
    EXPECT_TRUE(menu.actions()[2 + 11]->isChecked());
    EXPECT_FALSE(menu.isVisible()); // chosen: the menu closed

    // Sixteen or fewer in one column: the items show as usual, no block.
    for (QAction* item : menu.actions())
        item->setProperty(kColumnBreakProperty, false);
    EXPECT_EQ(BreakMenuIntoColumns(&menu, 2), nullptr);
    EXPECT_TRUE(menu.findChildren<TZTMenuColumns*>().isEmpty());
    EXPECT_TRUE(menu.actions()[6]->isVisible());
}

} // namespace
} // namespace albumen
