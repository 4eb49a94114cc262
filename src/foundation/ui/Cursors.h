#pragma once

// The program's own mouse cursors under their fixed numbers (the numbers other code
// asks for: 326 is the pipette, 415 the rotation pivot, ...).

#include <QCursor>

namespace albumen {

enum TCursorNumber : int {
    crArrowMove = 313,
    crZoomIn = 315,
    crZoomOut = 316,
    crZoomNone = 317,
    crPipette = 326,
    crMoveUpDown = 381,
    crMoveLeftRight = 382,
    crMoveDiagLeft = 383,
    crMoveDiagRight = 384,
    crRotateE = 391,
    crRotateSE = 392,
    crRotateS = 393,
    crRotateSW = 394,
    crRotateW = 395,
    crRotateNW = 396,
    crRotateN = 397,
    crRotateNE = 398,
    crPivot = 415,
    crLock = 419,
    crDrag = 600,
    crDrag2 = 601,
};

// Builds the cursor table; needs a QGuiApplication (without one it does nothing).
void LoadCursors();
// The cursor under the number; the arrow when the number is unknown or the table empty.
QCursor ScreenCursor(int number);
bool HasScreenCursor(int number);

} // namespace albumen
