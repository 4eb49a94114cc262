#pragma once

// Popup menus filled at run time from a constant table of item records and one
// ";"-separated caption list. Items get the tags base + running number (separators
// base + 99) and are later found, checked, enabled, shown and re-captioned by tag. Items
// are QActions; an item with sub-items is an action with a sub-menu.

#include "controls/NotifyEvent.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <vector>

class QAction;
class QMenu;

namespace albumen {

class TImageList;

// Flags of an item record.
inline constexpr std::int32_t kPopupChecked = 1; // bits 0-1 = 1
inline constexpr std::int32_t kPopupRadio = 2; // bits 0-1 = 2, unchecked
inline constexpr std::int32_t kPopupRadioChecked = 3;
inline constexpr std::int32_t kPopupSeparator = 99; // all bits of 99
inline constexpr std::int32_t kPopupSubMenu
    = 8; // first item of the sub-menu of the last top-level item
inline constexpr std::int32_t kPopupEndSubMenu = 16; // the sub-menu ends before this item

struct TZTPopupItem {
    std::int32_t tagBase = 0;
    std::int32_t flags = 0;
    std::int32_t imageIndex = -1;
    std::uint16_t shortCut = 0;
};

using TZTPopupItemArray = QList<QAction*>;

// State bits of ApplyPopupItemStates.
inline constexpr int kPopupStateDisabled = 32;
inline constexpr int kPopupStateHidden = 64;
inline constexpr int kPopupStateChecked = 128;

// The dynamic properties an item carries besides its tag.
inline constexpr char kGroupIndexProperty[] = "groupIndex";
inline constexpr char kImageIndexProperty[] = "imageIndex";

// Adds one item per record. Radio items of one group index on one level exclude each
// other. Nothing happens without a menu.
void BuildPopupMenu(QMenu* menu, const std::vector<TZTPopupItem>& items, const QString& captions,
    const TNotifyEvent& onClick);
// Gives every item of the tree its picture from the list by its image index.
void ApplyPopupImages(QMenu* menu, const TImageList* images);

QAction* FindPopupItem(QMenu* menu, int tag);
// Mode 0 every item (sub-menu parents too), 1 tag & 0xFF00 = tag, 2 tag = tag; tag -1
// matches every item in modes 1 and 2.
void CollectPopupItems(QMenu* menu, int tag, TZTPopupItemArray& result, int mode);
// Copies the items CollectPopupItems(sourceTag, mode) finds into a sub-menu of the
// top-level item with targetTag (whose own click goes).
void CopyPopupItems(QMenu* menu, int targetTag, int sourceTag, int mode);
bool IsPopupItemChecked(QMenu* menu, int tag);
void SetPopupItemsChecked(QMenu* menu, int tag, bool checked);
void EnablePopupItem(QMenu* menu, int tag, bool enabled);
void ShowPopupItems(QMenu* menu, int value, bool visible, int mask);
void SetPopupItemCaption(QMenu* menu, int tag, const QString& caption);
// One call sets the whole menu: listed tags take their state word, unlisted items are
// hidden, "-" separators keep their visibility.
void ApplyPopupItemStates(QMenu* menu, const QList<int>& tags, const QList<int>& states);

} // namespace albumen
