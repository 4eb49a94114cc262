/*
 * Turns a text width in millimetres into screen pixels and derives the editor's zoom and window
 * size from it, without keeping any state.
 */
#include "editors/text/TextEditorGeometry.h"

#include <algorithm>
#include <cmath>

namespace albumen {

int MillimetresToScreenPixels(double millimetres, int dotsPerInch)
{
    return int(std::nearbyint(dotsPerInch * millimetres / 25.4));
}

TPageWidthView PageWidthView(
    double textWidthMillimetres, int dotsPerInch, QSize editorClient, int rulerNullPosition)
{
    TPageWidthView view;
    // At least 1, because the scale below divides by it.
    const int w = std::max(1, MillimetresToScreenPixels(textWidthMillimetres, dotsPerInch));
    const int room = editorClient.width() - rulerNullPosition - 16;
    view.lineWidth = w;
    if (w > room) {
        // Example: 210 mm at 96 dpi is 794 pixels; with a room of 564 the scale is 71, the right
        // edge 563 + 7 = 570 and the zoom 45/64.
        view.scale = std::max(1, int(std::trunc(double(std::max(room, 0)) / w * 100)));
        view.formatRect = QRect(QPoint(7, 0),
            QPoint(int(std::trunc(double(w) * view.scale / 100)) + 7, editorClient.height()));
        view.zoomNumerator = int(std::trunc(view.scale * 64.0 / 100));
    } else {
        view.scale = 100;
        view.formatRect = QRect(QPoint(7, 0), QPoint(w + 7, editorClient.height()));
        view.zoomNumerator = 0;
    }
    return view;
}

TEditorWindowSize EditorWindowSize(double textWidthMillimetres, int dotsPerInch, int toolBarRight,
    int splitterWidth, QSize availableArea)
{
    TEditorWindowSize size;
    const int w = MillimetresToScreenPixels(textWidthMillimetres, dotsPerInch);
    size.total = std::max(toolBarRight + 64, w + splitterWidth + 32);
    // Example: a total of 830 in a 1920 x 1040 area gives side 240, width 1070 and height 713; an
    // area 900 wide leaves side 0.
    size.side = std::clamp(availableArea.width() - 80 - size.total, 0, 240);
    const int width = std::min(size.total + size.side, availableArea.width());
    size.window = QSize(width, std::min(width * 2 / 3, availableArea.height()));
    return size;
}

int RulerUnitsFromMeasure(int measure)
{
    return measure >= 0 && measure <= 2 ? measure : -1;
}

} // namespace albumen
