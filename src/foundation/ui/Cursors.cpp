/*
 * Keeps the mouse cursors of the program in one hash from number to cursor that lives for the
 * whole run. LoadCursors fills it once a GUI application exists; ScreenCursor and HasScreenCursor
 * only read it, so before that call they yield the arrow and false. Drawn cursors go through one
 * helper that takes a shape function and a hot spot, while the plain move and drag cursors come
 * from Qt.
 */
#include "foundation/ui/Cursors.h"

#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>

namespace albumen {

namespace {

QHash<int, QCursor>& table()
{
    // Built at first use and handed out by reference, so that LoadCursors fills the same table the
    // lookups read.
    static QHash<int, QCursor> cursors;
    return cursors;
}

constexpr int size = 32;

// Every drawn cursor: black strokes with a white halo, so it shows on any page colour.
QCursor drawn(const std::function<void(QPainterPath&)>& shape, QPoint hotSpot)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainterPath path;
    shape(path);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The white stroke must come first: 4 wide under 1.5, it leaves a rim of 1.25 pixels on either
    // side of the black line.
    painter.strokePath(path, QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.strokePath(path, QPen(Qt::black, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.end();
    return QCursor(pixmap, hotSpot.x(), hotSpot.y());
}

void magnifier(QPainterPath& path)
{
    path.addEllipse(QPointF(12, 12), 8, 8);
    path.moveTo(18, 18);
    path.lineTo(28, 28);
}

// A quarter-circle arrow around the centre, turned to face the given compass direction.
QCursor rotateCursor(double degrees)
{
    return drawn(
        [degrees](QPainterPath& path) {
            QPainterPath arc;
            // Qt counts arc angles counter-clockwise from three o'clock, so this runs over the top
            // from upper right to upper left and ends near (8.9, 8.9), where the arrow head is
            // attached.
            arc.arcMoveTo(QRectF(6, 6, 20, 20), 45);
            arc.arcTo(QRectF(6, 6, 20, 20), 45, 90);
            const QPointF end = arc.currentPosition();
            arc.moveTo(end + QPointF(5, -2));
            arc.lineTo(end);
            arc.lineTo(end + QPointF(1, 5));
            QTransform turn;
            // Read from the last call to the first: the centre goes to the origin, the shape is
            // turned, and the centre goes back to (16, 16).
            turn.translate(16, 16);
            turn.rotate(degrees);
            turn.translate(-16, -16);
            path = turn.map(arc);
        },
        QPoint(16, 16));
}

} // namespace

void LoadCursors()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    QHash<int, QCursor>& cursors = table();
    cursors.insert(crMoveUpDown, QCursor(Qt::SizeVerCursor));
    cursors.insert(crMoveLeftRight, QCursor(Qt::SizeHorCursor));
    cursors.insert(crMoveDiagLeft, QCursor(Qt::SizeFDiagCursor));
    cursors.insert(crMoveDiagRight, QCursor(Qt::SizeBDiagCursor));
    cursors.insert(crArrowMove, QCursor(Qt::SizeAllCursor));
    cursors.insert(crDrag, QCursor(Qt::DragMoveCursor));
    cursors.insert(crDrag2, QCursor(Qt::DragCopyCursor));
    // East is 0 degrees; the compass turns clockwise on screen.
    const int rotations[8] = {
        crRotateE, crRotateSE, crRotateS, crRotateSW, crRotateW, crRotateNW, crRotateN, crRotateNE};
    // The array order is the angle: index 2, crRotateS, is turned by 90 degrees.
    for (int i = 0; i < 8; ++i)
        cursors.insert(rotations[i], rotateCursor(45.0 * i));
    cursors.insert(crPivot,
        drawn(
            [](QPainterPath& path) {
                path.addEllipse(QPointF(16, 16), 6, 6);
                path.moveTo(16, 4);
                path.lineTo(16, 28);
                path.moveTo(4, 16);
                path.lineTo(28, 16);
            },
            QPoint(16, 16)));
    cursors.insert(crLock,
        drawn(
            [](QPainterPath& path) {
                path.addRoundedRect(QRectF(8, 14, 16, 12), 2, 2);
                path.moveTo(11, 14);
                path.arcTo(QRectF(11, 5, 10, 14), 180, -180);
            },
            QPoint(16, 16)));
    cursors.insert(crPipette,
        drawn(
            [](QPainterPath& path) {
                path.moveTo(2, 30);
                path.lineTo(16, 16);
                path.moveTo(13, 13);
                path.lineTo(19, 19);
                path.addRoundedRect(QRectF(18, 4, 8, 12), 3, 3);
            },
            QPoint(2, 30)));
    // The zoom cursors point with the centre of the lens, not with the tip of the handle.
    cursors.insert(crZoomNone, drawn(magnifier, QPoint(12, 12)));
    cursors.insert(crZoomIn,
        drawn(
            [](QPainterPath& path) {
                magnifier(path);
                path.moveTo(8, 12);
                path.lineTo(16, 12);
                path.moveTo(12, 8);
                path.lineTo(12, 16);
            },
            QPoint(12, 12)));
    cursors.insert(crZoomOut,
        drawn(
            [](QPainterPath& path) {
                magnifier(path);
                path.moveTo(8, 12);
                path.lineTo(16, 12);
            },
            QPoint(12, 12)));
}

QCursor ScreenCursor(int number)
{
    // value() does not insert, so asking for an unknown number leaves HasScreenCursor false for
    // it.
    return table().value(number, QCursor(Qt::ArrowCursor));
}

bool HasScreenCursor(int number)
{
    return table().contains(number);
}

} // namespace albumen
