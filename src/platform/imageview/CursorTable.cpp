/*
 * Turns cursor numbers into Qt cursors, and registered cursors into images, from two process-wide
 * hashes. Cursor answers the standard numbers from its switch before it looks in the table, so a
 * cursor registered under one of those is not what it returns. Image reads the table alone and
 * keeps each converted picture until Register replaces the cursor of that number.
 */
#include "platform/imageview/CursorTable.h"

#include "platform/imageview/ViewTypes.h"

#include <QHash>
#include <QPixmap>

namespace albumen {

namespace {

QHash<int, QCursor>& Table()
{
    static QHash<int, QCursor> table;
    return table;
}

QHash<int, QImage>& Images()
{
    static QHash<int, QImage> images;
    return images;
}

} // namespace

void CursorTable::Register(int id, const QCursor& cursor)
{
    Table().insert(id, cursor);
    // The picture made from the previous cursor goes, so that the next Image call converts the new
    // one.
    Images().remove(id);
}

bool CursorTable::IsRegistered(int id)
{
    return Table().contains(id);
}

QCursor CursorTable::Cursor(int id)
{
    switch (id) {
    case CursorId::Default:
    case CursorId::Arrow:
        return QCursor(Qt::ArrowCursor);
    case CursorId::Cross:
        return QCursor(Qt::CrossCursor);
    case CursorId::IBeam:
        return QCursor(Qt::IBeamCursor);
    case CursorId::SizeNESW:
        return QCursor(Qt::SizeBDiagCursor);
    case CursorId::SizeNS:
        return QCursor(Qt::SizeVerCursor);
    case CursorId::SizeNWSE:
        return QCursor(Qt::SizeFDiagCursor);
    case CursorId::SizeWE:
        return QCursor(Qt::SizeHorCursor);
    case CursorId::HourGlass:
        return QCursor(Qt::WaitCursor);
    case CursorId::Drag:
        return QCursor(Qt::DragMoveCursor);
    case CursorId::NoDrop:
    case CursorId::No:
        return QCursor(Qt::ForbiddenCursor);
    case CursorId::HandPoint:
        return QCursor(Qt::PointingHandCursor);
    case CursorId::SizeAll:
        return QCursor(Qt::SizeAllCursor);
    default:
        break;
    }
    const auto it = Table().constFind(id);
    return it == Table().constEnd() ? QCursor(Qt::ArrowCursor) : *it;
}

QImage CursorTable::Image(int id)
{
    if (const auto it = Images().constFind(id); it != Images().constEnd())
        return *it;
    const auto it = Table().constFind(id);
    if (it == Table().constEnd())
        return {};
    // A cursor without a pixmap, such as a plain Qt shape, gives a null image here, and that is
    // cached like any other.
    QImage image = it->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    Images().insert(id, image);
    return image;
}

} // namespace albumen
