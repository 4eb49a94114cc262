#pragma once

// The sums that size the text editor's window and fit a text box's width into it; kept
// apart from the window so that they can be checked on their own.

#include <QRect>
#include <QSize>

namespace albumen {

// Pixels a width in millimetres covers on a screen of the given dots per inch.
int MillimetresToScreenPixels(double millimetres, int dotsPerInch);

// How the editor shows a line of the text box.
struct TPageWidthView {
    int lineWidth = 0; // the box width in screen pixels at 100 %
    int scale = 100; // percent, also the ruler's scale
    QRect formatRect; // the text's rectangle in the editor, from x = 7
    int zoomNumerator = 0; // over 64; 0: no zoom
};
// A box wider than the room (editor client width - null position - 16) is zoomed to
// trunc(room / width x 100) percent; a narrower one is shown at 100 %.
TPageWidthView PageWidthView(
    double textWidthMillimetres, int dotsPerInch, QSize editorClient, int rulerNullPosition);

// Window and side-panel sizes for a text box.
struct TEditorWindowSize {
    int total = 0; // room for the tool bar or the box
    int side = 0; // side panel width (0: collapsed)
    QSize window;
};
// The window is total + side wide and two thirds of that high, and it stays inside the
// available area: a box wider than the screen leaves the side panel at 0 and the window at
// the area's width, and the page-width view's zoom fits the box.
TEditorWindowSize EditorWindowSize(double textWidthMillimetres, int dotsPerInch, int toolBarRight,
    int splitterWidth, QSize availableArea);

// Ruler units of the user setting [settings] `measure`: 0 millimetres, 1 centimetres,
// 2 inches; -1 for other values, which leave the ruler as it is.
int RulerUnitsFromMeasure(int measure);

} // namespace albumen
