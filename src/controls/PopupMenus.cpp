/*
 * Builds menus from a flat table of records and afterwards finds, copies and changes their items
 * by integer tag. BuildPopupMenu stores the tag, group index, radio mark and image index on each
 * action, and the later calls read them back, so it has to run first. Functions going through
 * CollectPopupItems reach into sub-menus, while the find, enable, show and caption functions look
 * at the menu's direct items alone.
 */
#include "controls/PopupMenus.h"

#include "controls/ComponentTag.h"
#include "controls/ImageList.h"
#include "controls/ShortCut.h"
#include "foundation/text/StringFields.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

namespace albumen {
namespace {

constexpr char kRadioProperty[] = "radioItem";

// The click handler of an item lives in a small child of the action, so that it can be
// read (to copy it) and dropped (a parent that opens a sub-menu) like a VCL event.
class ItemClick : public QObject {
public:
    ItemClick(QAction* action, TNotifyEvent handler) : QObject(action), handler(std::move(handler))
    {
        // itemClick() finds the handler by this name, so the two strings must match.
        setObjectName(QStringLiteral("popupItemClick"));
        // With this object as the context, deleting it also ends the connection. The action is
        // passed as the sender.
        connection = connect(
            action, &QAction::triggered, this, [this, action] { Fire(this->handler, action); });
    }
    TNotifyEvent handler;
    QMetaObject::Connection connection;
};

ItemClick* itemClick(QAction* action)
{
    return action->findChild<ItemClick*>(
        QStringLiteral("popupItemClick"), Qt::FindDirectChildrenOnly);
}

void setItemClick(QAction* action, const TNotifyEvent& handler)
{
    // Deleting first keeps an item from firing two handlers; an empty handler just removes the old
    // one.
    delete itemClick(action);
    if (handler)
        new ItemClick(action, handler);
}

QList<QAction*> subItems(QAction* action)
{
    QMenu* sub = action->menu();
    return sub ? sub->actions() : QList<QAction*>();
}

bool hasSubItems(QAction* action)
{
    return !subItems(action).isEmpty();
}

QMenu* ensureSubMenu(QAction* parent, QMenu* owner)
{
    if (!parent->menu()) {
        // QAction::setMenu does not take ownership, so the sub-menu is parented to the owning
        // menu.
        auto* sub = new QMenu(owner);
        sub->setTitle(parent->text());
        parent->setMenu(sub);
    }
    return parent->menu();
}

// Radio items of one group index on one level exclude each other.
void joinRadioGroup(QAction* action, QObject* level, int groupIndex)
{
    const QString name = QStringLiteral("radioGroup%1").arg(groupIndex);
    // The group is a child of its level, so the same index in another sub-menu gets a separate
    // group.
    auto* group = level->findChild<QActionGroup*>(name, Qt::FindDirectChildrenOnly);
    if (!group) {
        group = new QActionGroup(level);
        group->setObjectName(name);
        // Allows a group with nothing checked, and a click may clear the checked item.
        group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    }
    group->addAction(action);
}

// Appends matching items depth first. Mode 0 takes everything, parents of sub-menus included; mode
// 1 compares the tag's 0xFF00 bits, so 0x0203 matches 0x0200; other modes want the exact tag, and
// -1 matches any. Outside mode 0 a parent is not added itself. The action passed in is entered
// whatever its tag, but a nested parent that fails the match is skipped with its whole sub-menu.
void collect(QAction* action, int tag, int mode, TZTPopupItemArray& result)
{
    const auto matches = [&](QAction* item) {
        const int itemTag = ComponentTag(item);
        switch (mode) {
        case 0:
            return true;
        case 1:
            return tag == -1 || (itemTag & 0xFF00) == tag;
        default:
            return tag == -1 || itemTag == tag;
        }
    };
    if (!hasSubItems(action)) {
        if (matches(action))
            result.append(action);
        return;
    }
    if (mode == 0)
        result.append(action);
    for (QAction* sub : subItems(action)) {
        if (!matches(sub))
            continue;
        if (hasSubItems(sub))
            collect(sub, tag, mode, result);
        else
            result.append(sub);
    }
}

} // namespace

void BuildPopupMenu(QMenu* menu, const std::vector<TZTPopupItem>& items, const QString& captions,
    const TNotifyEvent& onClick)
{
    if (!menu)
        return;
    QList<QAction*> parents; // the stack below the menu's root
    int base = -1;
    int running = 0;
    int captionNumber = 1;
    for (const TZTPopupItem& record : items) {
        // A higher base restarts the numbering, so bases 256, 256, 512 give tags 256, 257, 512 and
        // group indices 1, 1, 2. An equal or lower base continues the current run.
        if (record.tagBase > base) {
            base = record.tagBase;
            running = 0;
        }
        auto* item = new QAction(menu);
        const int groupIndex = base >> 8;
        item->setProperty(kGroupIndexProperty, groupIndex);
        item->setText(GetToken(captionNumber, captions, u';'));
        item->setShortcut(ShortCutToKeySequence(record.shortCut));
        item->setShortcutVisibleInContextMenu(true);
        if ((record.flags & kPopupSeparator) == kPopupSeparator) {
            // Separators take a fixed offset and leave the running number alone, so adding one
            // does not shift the tags after it.
            SetComponentTag(item, base + 99);
            item->setSeparator(true);
        } else {
            const int check = record.flags & 3;
            item->setCheckable(check != 0);
            item->setChecked(check == kPopupChecked || check == kPopupRadioChecked);
            item->setProperty(kRadioProperty, (check & kPopupRadio) != 0);
            SetComponentTag(item, base + running);
            setItemClick(item, onClick);
            item->setProperty(kImageIndexProperty, record.imageIndex);
            ++running;
        }
        // The flagged record is itself placed after the stack changes: one that starts a sub-menu
        // becomes an item of it, and one that ends it already lands a level up.
        if (record.flags & kPopupSubMenu) {
            // Nest under the last top-level item; a table that starts with a sub-menu has
            // nothing to nest under, and the item stays at the top level.
            const QList<QAction*> top = menu->actions();
            if (!top.isEmpty())
                parents.append(top.last());
        } else if (record.flags & kPopupEndSubMenu) {
            if (!parents.isEmpty()) // the root is never popped
                parents.removeLast();
        }
        QMenu* level = parents.isEmpty() ? menu : ensureSubMenu(parents.last(), menu);
        level->addAction(item);
        if (item->property(kRadioProperty).toBool())
            joinRadioGroup(item, level, groupIndex);
        // Advances for separators too, so the captions text needs a field for each record.
        ++captionNumber;
    }
}

void ApplyPopupImages(QMenu* menu, const TImageList* images)
{
    if (!menu || !images)
        return;
    TZTPopupItemArray all;
    CollectPopupItems(menu, -1, all, 0);
    for (QAction* item : all) {
        bool ok = false;
        // Separators have no image index; the conversion then reports failure and they get no
        // icon.
        const int index = item->property(kImageIndexProperty).toInt(&ok);
        if (ok && index >= 0)
            item->setIcon(images->Icon(index));
    }
}

QAction* FindPopupItem(QMenu* menu, int tag)
{
    if (!menu)
        return nullptr;
    for (QAction* item : menu->actions()) {
        if (ComponentTag(item) == tag)
            return item;
    }
    return nullptr;
}

void CollectPopupItems(QMenu* menu, int tag, TZTPopupItemArray& result, int mode)
{
    // The list is replaced, not extended, and comes back empty for a null menu.
    result.clear();
    if (!menu)
        return;
    for (QAction* item : menu->actions())
        collect(item, tag, mode, result);
}

void CopyPopupItems(QMenu* menu, int targetTag, int sourceTag, int mode)
{
    QAction* target = FindPopupItem(menu, targetTag);
    if (!target)
        return;
    TZTPopupItemArray source;
    // Gathered before the target is filled, so the new copies cannot become sources themselves.
    CollectPopupItems(menu, sourceTag, source, mode);
    // The target now opens a sub-menu, so its own click handler is dropped.
    setItemClick(target, {});
    // An existing sub-menu is kept and the copies go after its items, so a second call appends
    // them again.
    QMenu* level = ensureSubMenu(target, menu);
    for (QAction* original : source) {
        auto* copy = new QAction(menu);
        copy->setText(original->text());
        copy->setCheckable(original->isCheckable());
        copy->setChecked(original->isChecked());
        copy->setSeparator(original->isSeparator());
        copy->setProperty(kGroupIndexProperty, original->property(kGroupIndexProperty));
        copy->setProperty(kRadioProperty, original->property(kRadioProperty));
        // Copies share the original's tag, so a later search by tag through CollectPopupItems can
        // return both. Their state is separate from then on.
        SetComponentTag(copy, ComponentTag(original));
        if (ItemClick* click = itemClick(original))
            setItemClick(copy, click->handler);
        level->addAction(copy);
        if (copy->property(kRadioProperty).toBool())
            joinRadioGroup(copy, level, copy->property(kGroupIndexProperty).toInt());
    }
}

bool IsPopupItemChecked(QMenu* menu, int tag)
{
    QAction* item = FindPopupItem(menu, tag);
    return item && item->isChecked();
}

void SetPopupItemsChecked(QMenu* menu, int tag, bool checked)
{
    TZTPopupItemArray items;
    // Mode 2 wants the exact tag; a tag of -1 reaches each item that has no sub-menu of its own.
    CollectPopupItems(menu, tag, items, 2);
    for (QAction* item : items) {
        item->setCheckable(true);
        item->setChecked(checked);
    }
}

void EnablePopupItem(QMenu* menu, int tag, bool enabled)
{
    if (!menu)
        return;
    // Goes on after a match, so several direct items with the same tag all change.
    for (QAction* item : menu->actions()) {
        if (ComponentTag(item) == tag)
            item->setEnabled(enabled);
    }
}

void ShowPopupItems(QMenu* menu, int value, bool visible, int mask)
{
    if (!menu)
        return;
    for (QAction* item : menu->actions()) {
        // With mask 0xFF00 and value 0x0200 this covers the whole run based at 0x0200, its
        // separators included. A value with bits outside the mask matches nothing.
        if ((ComponentTag(item) & mask) == value)
            item->setVisible(visible);
    }
}

void SetPopupItemCaption(QMenu* menu, int tag, const QString& caption)
{
    if (!menu)
        return;
    for (QAction* item : menu->actions()) {
        if (ComponentTag(item) == tag)
            item->setText(caption);
    }
}

void ApplyPopupItemStates(QMenu* menu, const QList<int>& tags, const QList<int>& states)
{
    TZTPopupItemArray items;
    CollectPopupItems(menu, -1, items, 0);
    // The lists are read in pairs, and surplus entries of the longer one are ignored.
    const qsizetype count = std::min(tags.size(), states.size());
    for (QAction* item : items) {
        // An item whose tag is not listed ends up hidden. That holds for parents of sub-menus too,
        // so their tags must be listed for the sub-menu to stay reachable.
        bool visible = false;
        for (qsizetype j = 0; j < count; ++j) {
            if (ComponentTag(item) != tags[j])
                continue;
            item->setEnabled((states[j] & kPopupStateDisabled) == 0);
            const bool checked = (states[j] & kPopupStateChecked) != 0;
            // An action that is not checkable never reports itself as checked, so a set state
            // makes it checkable first.
            if (checked)
                item->setCheckable(true);
            item->setChecked(checked);
            // No break follows, so the last entry wins when a tag is listed twice.
            visible = (states[j] & kPopupStateHidden) == 0;
        }
        // Items captioned "-" keep their visibility whether listed or not.
        if (item->text() != u"-")
            item->setVisible(visible);
    }
}

} // namespace albumen
