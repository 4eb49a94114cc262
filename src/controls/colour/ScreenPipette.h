#pragma once

// The screen copy behind the pipette of the colour dialog and the colour palette: the
// whole screen is copied once when the pipette starts and the pixel under the pointer is
// read from that copy. Copying the screen needs X11; where a copy comes back empty
// (Wayland, the offscreen platform) the windows hide their pipette buttons.

#include "foundation/text/StringFields.h"

#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

namespace albumen {

class TScreenPipette {
public:
    // Whether the desktop can be copied here.
    static bool IsAvailable();
    // Copies the whole virtual desktop, replacing an earlier copy; false when nothing came.
    bool Grab();
    bool HasCopy() const { return !m_copy.isNull(); }
    // The copy's colour (red in the low byte) at a point in global coordinates; clNone
    // outside the copy.
    TColor ColorAt(QPoint global) const;
    // The pointer's colour in the copy.
    TColor ColorUnderPointer() const;
    void Clear() { m_copy = QImage(); }

    // Starts picking for a window: the screen is copied, the pipette cursor shown and the
    // mouse held by the window, so a press anywhere reaches it. False, with nothing held,
    // when the screen cannot be copied.
    bool Start(QWidget* holder);
    // Lets the mouse go and restores the cursor; the copy stays for the next start.
    void Stop();
    bool Running() const { return m_running; }

private:
    bool m_running = false;
    QPointer<QWidget> m_holder;
    QImage m_copy; // RGB32, one device pixel per logical pixel (Qt scales otherwise)
    QRect m_geometry; // the desktop's logical geometry the copy covers
};

} // namespace albumen
