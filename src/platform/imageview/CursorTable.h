#pragma once

#include <QCursor>
#include <QImage>

namespace albumen {

// The process-wide table behind cursor numbers: numbers 0 and below are the
// standard shapes, positive numbers are what start-up registered (the program's
// own cursors). Layers only carry numbers; the widget turns them into cursors.
class CursorTable {
public:
    static void Register(int id, const QCursor& cursor);
    static bool IsRegistered(int id);
    // The cursor for a number; an unknown number gives the arrow.
    static QCursor Cursor(int id);
    // The picture of a registered cursor (for layers that draw one), or a null image.
    static QImage Image(int id);
};

} // namespace albumen
