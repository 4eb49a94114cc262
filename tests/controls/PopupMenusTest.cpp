/*
 * Builds menus from flat tables of records and checks the tags, nesting, states and clicks that
 * result, then the conversion of stored shortcuts. A record holds a base number, flags, an image
 * index and a shortcut; its caption comes from the same position in a semicolon-separated list.
 * Items are numbered upward from the base, and the functions that find, collect, copy or change
 * items go by these tags.
 */
#include "controls/PopupMenus.h"
#include "controls/ComponentTag.h"
#include "controls/ImageList.h"
#include "controls/ShortCut.h"
#include "controls/ZTPopupMenu.h"

#include <QAction>
#include <QMenu>

#include "TestSupport.h"

namespace albumen {
namespace {

constexpr std::uint16_t kHome = 0x24, kEnd = 0x23, kUp = 0x26, kDown = 0x28;

// The workspace context menu of the main window: 18 records of group 256.
std::vector<TZTPopupItem> workspaceTable()
{
    // Flag 1 is a checked item, 8 starts a sub-menu under the item before it, 99 is a separator,
    // and 115 is 99 + 16, a separator that first closes the sub-menu. Records 12 to 15, counted
    // from 0, thus land under record 11.
    return {
        {256, 0, -1, 0},
        {256, 0, -1, 0},
        {256, 0, -1, 0},
        {256, 99, -1, 0},
        {256, 0, 5, scCtrl | 'X'},
        {256, 0, 6, scCtrl | 'C'},
        {256, 0, 8, 0},
        {256, 99, -1, 0},
        {256, 0, -1, 0},
        {256, 1, -1, 0},
        {256, 99, -1, 0},
        {256, 0, -1, 0},
        {256, 8, -1, scCtrl | kHome},
        {256, 0, -1, scCtrl | kEnd},
        {256, 0, -1, scCtrl | kUp},
        {256, 0, -1, scCtrl | kDown},
        {256, 115, -1, 0},
        {256, 0, -1, 0},
    };
}

// Separators take up a slot of the list too; without their "-" the captions after them would slip
// onto the wrong records.
const QString kCaptions = QStringLiteral("Undo;Redo;Select all;-;Cut;Copy;Paste;-;Grid;Guides;-;"
                                         "Arrange;To front;To back;Forward;Backward;-;Properties");

QList<int> tagsOf(const QList<QAction*>& actions)
{
    QList<int> tags;
    for (const QAction* action : actions)
        tags << ComponentTag(action);
    return tags;
}

TEST(PopupMenus, WorkedTableOfEighteenRecords)
{
    QMenu menu;
    QList<int> clicked;
    BuildPopupMenu(&menu, workspaceTable(), kCaptions,
        [&](QObject* sender) { clicked << ComponentTag(sender); });
    const QList<QAction*> top = menu.actions();
    ASSERT_EQ(top.size(), 14);
    // A separator's tag is 256 + 99 = 355 and uses up no number: Select all is 258 and Cut after
    // it 259. The sub-menu items do use numbers, 265 to 268, which is why Properties gets 269.
    EXPECT_EQ(tagsOf(top),
        QList<int>({256, 257, 258, 355, 259, 260, 261, 355, 262, 263, 355, 264, 355, 269}));
    EXPECT_TRUE(top[3]->isSeparator());
    EXPECT_EQ(top[4]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_X));
    EXPECT_EQ(top[4]->property(kImageIndexProperty).toInt(), 5);
    EXPECT_EQ(top[4]->property(kGroupIndexProperty).toInt(), 1);
    EXPECT_TRUE(top[9]->isChecked());
    EXPECT_EQ(top[11]->text(), "Arrange");
    ASSERT_NE(top[11]->menu(), nullptr);
    const QList<QAction*> sub = top[11]->menu()->actions();
    EXPECT_EQ(tagsOf(sub), QList<int>({265, 266, 267, 268}));
    EXPECT_EQ(sub[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Home));
    EXPECT_EQ(sub[3]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Down));
    EXPECT_EQ(top[13]->text(), "Properties");
    sub[2]->trigger();
    top[0]->trigger();
    top[3]->trigger(); // a separator has no handler
    EXPECT_EQ(clicked, QList<int>({267, 256}));

    // Images come from the list the caller gives.
    TImageList images(16, 16);
    // Nine images cover the indexes 0 to 8, the highest being Paste's. An index of -1 leaves the
    // item without an icon.
    for (int i = 0; i < 9; ++i)
        images.Add(QImage(16, 16, QImage::Format_ARGB32));
    ApplyPopupImages(&menu, &images);
    EXPECT_FALSE(top[4]->icon().isNull());
    EXPECT_TRUE(top[0]->icon().isNull());
}

TEST(PopupMenus, BasesRestartOrContinue)
{
    QMenu menu;
    BuildPopupMenu(&menu,
        {{256, 0, -1, 0}, {256, 0, -1, 0}, {256, 99, -1, 0}, {256, 0, -1, 0}, {512, 0, -1, 0},
            {512, 0, -1, 0}, {256, 0, -1, 0}},
        "a;b;-;c", {});
    // A base above the current one restarts the numbering, so 512 follows 258. The last record's
    // 256 is lower and doesn't go back to 259: it becomes 514.
    EXPECT_EQ(tagsOf(menu.actions()), QList<int>({256, 257, 355, 258, 512, 513, 514}));
    // A lower base continues the current group, with its group index.
    EXPECT_EQ(menu.actions()[6]->property(kGroupIndexProperty).toInt(), 2);
    // Fewer captions than records: empty captions.
    EXPECT_EQ(menu.actions()[4]->text(), "");
}

TEST(PopupMenus, SubMenuFlagsAtTheEdges)
{
    // Flag 8 on the first record with no top-level item yet: stays at the top level.
    QMenu empty;
    BuildPopupMenu(&empty, {{256, 8, -1, 0}, {256, 0, -1, 0}}, "a;b", {});
    EXPECT_EQ(empty.actions().size(), 2);
    EXPECT_EQ(empty.actions()[0]->menu(), nullptr);
    // Flag 8 on the first record of a second table nests under the existing last item;
    // a flag-16 underflow never pops the root.
    QMenu menu;
    BuildPopupMenu(&menu, {{256, 0, -1, 0}}, "parent", {});
    // The child goes under the parent as 512. The first flag 16 brings top1 back to the top level
    // as 513; the second finds nothing to close, so top2 stays there as 514.
    BuildPopupMenu(&menu, {{512, 8, -1, 0}, {512, 16, -1, 0}, {512, 16, -1, 0}, {512, 0, -1, 0}},
        "child;top1;top2;top3", {});
    ASSERT_EQ(menu.actions().size(), 4);
    EXPECT_EQ(tagsOf(menu.actions()[0]->menu()->actions()), QList<int>({512}));
    EXPECT_EQ(tagsOf(menu.actions()), QList<int>({256, 513, 514, 515}));
}

TEST(PopupMenus, CollectModesCopyAndStates)
{
    QMenu menu;
    BuildPopupMenu(&menu, workspaceTable(), kCaptions, {});
    // Flag 2 makes a radio item, and 3 = 2 + 1 one that starts checked: these are 513 and 514.
    BuildPopupMenu(&menu, {{512, 0, -1, 0}, {512, 2, -1, 0}, {512, 3, -1, 0}}, "x;r1;r2", {});
    TZTPopupItemArray found;
    CollectPopupItems(&menu, 256, found, 1);
    EXPECT_EQ(found.size(), 14 + 4 - 1); // every 256-group item but the sub-menu parent
    EXPECT_FALSE(found.contains(FindPopupItem(&menu, 264)));
    // Each call refills the array, as the sizes show: 21 items here, then 4. Mode 0 with 0
    // includes the sub-menu parent.
    CollectPopupItems(&menu, 0, found, 0);
    EXPECT_EQ(found.size(), 14 + 4 + 3);
    // Mode 2 takes the number as an exact tag, and the four separators share 355. With -1 it takes
    // any tag, but not the sub-menu parent: 17 + 3 = 20.
    CollectPopupItems(&menu, 355, found, 2);
    EXPECT_EQ(found.size(), 4);
    CollectPopupItems(&menu, -1, found, 2);
    EXPECT_EQ(found.size(), 14 + 4 - 1 + 3);

    // Radio items exclude each other.
    QAction* r1 = FindPopupItem(&menu, 513);
    QAction* r2 = FindPopupItem(&menu, 514);
    EXPECT_TRUE(r2->isChecked());
    r1->trigger();
    EXPECT_TRUE(r1->isChecked());
    EXPECT_FALSE(r2->isChecked());

    int clicks = 0;
    QMenu copyMenu;
    BuildPopupMenu(&copyMenu, {{256, 0, -1, 0}, {256, 0, -1, 0}, {512, 0, -1, 0}}, "a;b;More",
        [&](QObject*) { ++clicks; });
    // Copies the 256 group under item 512. The copies keep their tags and their handler, while the
    // new parent loses its own, so one of the two triggers below counts.
    CopyPopupItems(&copyMenu, 512, 256, 1);
    QAction* more = FindPopupItem(&copyMenu, 512);
    ASSERT_NE(more->menu(), nullptr);
    EXPECT_EQ(tagsOf(more->menu()->actions()), QList<int>({256, 257}));
    more->trigger(); // its own click is gone
    more->menu()->actions()[1]->trigger();
    EXPECT_EQ(clicks, 1);

    // The two lists pair up by position. An ordinary item whose tag isn't listed is hidden, like
    // 258, so the empty lists further down hide 256 as well.
    ApplyPopupItemStates(&menu, {256, 257}, {kPopupStateDisabled, kPopupStateChecked});
    EXPECT_FALSE(FindPopupItem(&menu, 256)->isEnabled());
    EXPECT_TRUE(FindPopupItem(&menu, 257)->isChecked());
    EXPECT_FALSE(FindPopupItem(&menu, 258)->isVisible());
    EXPECT_TRUE(menu.actions()[3]->isVisible()); // a "-" keeps its visibility
    ApplyPopupItemStates(&menu, {}, {});
    EXPECT_FALSE(FindPopupItem(&menu, 256)->isVisible());

    // Setting the check reaches into sub-menus, but IsPopupItemChecked doesn't look there: 266 is
    // checked and still reported as not.
    SetPopupItemsChecked(&menu, 266, true);
    EXPECT_TRUE(FindPopupItem(&menu, 264)->menu()->actions()[1]->isChecked());
    EXPECT_FALSE(IsPopupItemChecked(&menu, 266)); // top level only
    SetPopupItemCaption(&menu, 269, "Settings");
    EXPECT_EQ(FindPopupItem(&menu, 269)->text(), "Settings");
    ShowPopupItems(&menu, 512, true, 0xFF00);
    EXPECT_TRUE(FindPopupItem(&menu, 512)->isVisible());
    EXPECT_EQ(FindPopupItem(nullptr, 256), nullptr);
    EXPECT_FALSE(IsPopupItemChecked(nullptr, 256));
}

TEST(ShortCut, StoredValuesToKeySequences)
{
    struct Case {
        std::uint16_t stored;
        QKeySequence expected;
    };
    // The key code sits in the low byte, with the modifiers or-ed on top. A code without a
    // matching key, 0xFF, gives an empty sequence even with Ctrl.
    const Case cases[] = {
        {scCtrl | 'S', QKeySequence(Qt::CTRL | Qt::Key_S)},
        {scCtrl | scShift | 'Z', QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
        {scAlt | 0x73, QKeySequence(Qt::ALT | Qt::Key_F4)},
        {0x2E, QKeySequence(Qt::Key_Delete)},
        {scCtrl | 0x6B, QKeySequence(Qt::CTRL | Qt::Key_Plus)},
        {0, QKeySequence()},
        {scCtrl | 0xFF, QKeySequence()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShortCutToKeySequence(c.stored), c.expected) << c.stored;
}

} // namespace
} // namespace albumen
