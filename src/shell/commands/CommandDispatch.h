#pragma once

// The parts of the main window's command dispatch that need no window: the mirrored
// navigation codes, the context menu's table and item states, the object template menus'
// plan and the checked link formatting.

#include "foundation/text/Format.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace albumen {

struct TZTPopupItem;

// The navigation codes of the Edit menu and the navigation bar.
namespace NavigationCode {
constexpr int First = 1;
constexpr int Previous = 2;
constexpr int Next = 3;
constexpr int Last = 4;
constexpr int MoveLeft = 5;
constexpr int MoveRight = 6;
constexpr int InsertPages = 7;
constexpr int DeletePages = 8;
} // namespace NavigationCode

// In a right-to-left interface first and last, previous and next, left and right swap.
int MirrorNavigationCode(int code, bool rightToLeft);

// The workspace context menu's rows (tags 256 to 269, separators 355).
const std::vector<TZTPopupItem>& WorkspacePopupTable();

// What the context menu's OnPopup needs to know of the selected object.
struct PopupSnapshot {
    std::uint8_t Kind = 0;
    bool Hidden = false; // H: creative mode off or the double page forbids it
    bool Empty = false;
    bool Warning = false; // a warning other than the empty warning
    bool NoBackgroundEdit = false;
    bool DateEdit = false; // the product format's [controls] dateedit = "1"
    // Object > Cut, Copy, Lock (enabled, checked), Keep aspect ratio (enabled, checked),
    // Arrange to front, to back, up, down.
    bool Cut = false, Copy = false;
    bool Lock = false, LockChecked = false, Aspect = false, AspectChecked = false;
    bool ToFront = false, ToBack = false, Up = false, Down = false;
};

// The tags and state words (32 disabled, 64 hidden, 128 checked) for ApplyPopupItemStates.
void WorkspacePopupStates(const PopupSnapshot& s, QList<int>& tags, QList<int>& states);

// One object template item of Object > Image or Text.
struct ObjectMenuEntry {
    bool Separator = false; // a separator before the next item
    int Tag = 0; // 256 + the index in the sorted template list
    double WidthMM = 0, HeightMM = 0;
    bool Standard = false; // the menu's first item: F11 / F12, not in the drop-down
};

// The sorted template files' [common] subtype, width and height by index.
struct ObjectTemplateInfo {
    QString FileName; // without folder
    QString SubType;
    double WidthMM = 0, HeightMM = 0;
};

// Plans the image (group 0) and text (group 1) menus: separators where the fourth letter of
// the name changes (names shorter than that keep the previous letter).
void PlanObjectMenus(const std::vector<ObjectTemplateInfo>& templates,
    std::vector<ObjectMenuEntry>& images, std::vector<ObjectMenuEntry>& texts);

// The link pattern with each text argument percent-encoded; empty (and logged) when the
// pattern does not fit the arguments.
QString FormatLink(const QString& pattern, const FormatArguments& arguments);

} // namespace albumen
