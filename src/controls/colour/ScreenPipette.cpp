/*
 * Copies every screen into one picture laid out in global logical coordinates and reads colours
 * out of it. Start takes a copy, then sets the override cursor and the mouse grab; Stop undoes
 * both, and m_running keeps the two in balance. Colour queries touch only the stored copy, so they
 * still answer after Stop.
 */
#include "controls/colour/ScreenPipette.h"

#include "foundation/ui/Cursors.h"
#include "foundation/ui/ZTCommonUtilities.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

namespace albumen {

bool TScreenPipette::IsAvailable()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen && !screen->grabWindow(0, 0, 0, 1, 1).isNull();
}

bool TScreenPipette::Grab()
{
    m_copy = QImage();
    m_geometry = QRect();
    const auto screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return false;
    for (QScreen* screen : screens)
        m_geometry |= screen->geometry();
    QImage copy(m_geometry.size(), QImage::Format_RGB32);
    copy.fill(Qt::black);
    QPainter painter(&copy);
    bool any = false;
    for (QScreen* screen : screens) {
        const QRect area = screen->geometry();
        QPixmap shot = screen->grabWindow(0, 0, 0, area.width(), area.height());
        if (shot.isNull())
            continue;
        any = true;
        // With the ratio at 1 the whole grab is scaled into the logical area: 3840 grabbed pixels
        // shrink to a 1920-wide screen.
        shot.setDevicePixelRatio(1);
        painter.drawPixmap(
            QRect(area.topLeft() - m_geometry.topLeft(), area.size()), shot, shot.rect());
    }
    painter.end();
    if (any)
        m_copy = std::move(copy);
    return any;
}

bool TScreenPipette::Start(QWidget* holder)
{
    if (m_running)
        return true;
    if (!Grab())
        return false;
    m_running = true;
    m_holder = holder;
    QGuiApplication::setOverrideCursor(ScreenCursor(crPipette));
    if (holder)
        holder->grabMouse();
    return true;
}

void TScreenPipette::Stop()
{
    // Qt keeps override cursors on a stack, so a restore without its own set would remove someone
    // else's cursor.
    if (!m_running)
        return;
    m_running = false;
    if (m_holder)
        m_holder->releaseMouse();
    m_holder = nullptr;
    QGuiApplication::restoreOverrideCursor();
}

TColor TScreenPipette::ColorAt(QPoint global) const
{
    // A screen left of the primary one has negative coordinates: with the desktop starting at
    // -1920, global x -1900 is column 20.
    const QPoint p = global - m_geometry.topLeft();
    if (m_copy.isNull() || !m_copy.rect().contains(p))
        return clNone;
    return Color32ToColor(m_copy.pixel(p) | 0xFF000000);
}

TColor TScreenPipette::ColorUnderPointer() const
{
    return ColorAt(QCursor::pos());
}

} // namespace albumen
