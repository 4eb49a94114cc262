#pragma once

// A look at every window as it is shown, for the scenarios that walk the program under X:
// with ALBUMEN_WINDOW_REPORT naming a file, each window, tab page, wizard page, menu and
// drop-down list is looked at once its layout has settled, and one JSON line per finding
// is appended to the file. Reading pixels from a screenshot cannot tell a cut caption from
// a short one; the widget itself knows how wide its text is and how much room it has.
//
// Lines: {"kind": ..., "window": <title>, "form": <objectName of the window>,
//         "widget": <objectName path>, "class": ..., "text": ..., "detail": ...}
//   "window"  a window (or popup) looked at, with its title: at every look, the findings
//             below only when they are new
//   "text"    a text the window shows (captions, items, titles)
//   "cut"     a text with less room than its ink needs, elided with no tool tip, or drawn
//             outside the widgets around it
//   "reversed" a path, web or e-mail address in a text (or a field) drawn right to left so
//             that it does not read from left to right ("tmp/x/disc.iso/"): the detail
//             names it as it is shown
//   "row"     an item drawn in a row lower than the item needs
//   "key"     an access key that two controls of the window share
//   "same"    two labels of one page that read the same
//   "column"  a column of a form (captions that start at one place, a box beside each)
//             whose boxes start at different places
//   "iconcolumn" a column of pictures in a list whose pictures do not stand under its
//             caption (a delegate drawing at a place of its own in a mirrored column)
//   "icon"    a button's picture that is not its own mirror image, with the fingerprints of
//             the picture and of its mirror image: the check pairs the pictures that point
//             a way (back and next) and sees whether a right-to-left row turned them
//   "place"   a named field or icon-only button (no text): where a click reaches it
//   "dropdown" a combo box whose list a click at x, y (its arrow) opens
// A combo box that draws its closed face itself, and a panel that paints its text, name the
// text they show in the dynamic property "shownText".
// With ALBUMEN_WINDOW_SHOTS naming a folder, a picture of each look that showed new texts
// is saved there as <n>-<form>.png.

#include <QObject>

class QCoreApplication;
class QWidget;

namespace albumen {

// The findings of one window as JSON lines (the walk itself; public for the tests).
QStringList InspectWindow(QWidget* window);

// Installs the look at every shown window when ALBUMEN_WINDOW_REPORT is set; no-op else.
void InstallWindowReport(QCoreApplication* application);

} // namespace albumen
