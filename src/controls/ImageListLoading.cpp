/*
 * Cuts picture strips into cells and puts them into image lists or straight onto buttons.
 * LoadImageLists sends a strip through LoadImageListFromResource to AppendStripCells, which takes
 * the cell size from the list; AssignButtonGlyphs takes it from the strip's height and needs no
 * list. The mirror functions rework pictures already in a list.
 */
#include "controls/ImageListLoading.h"

#include "controls/ControlResources.h"
#include "controls/DropDownBtn.h"
#include "controls/ImageList.h"
#include "foundation/startup/Debug.h"
#include "foundation/ui/ZTCommonUtilities.h"

#include <QAbstractButton>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>

namespace albumen {
namespace {

QImage loadStrip(const QString& name)
{
    InitControlResources();
    return LoadBitmapResource(name);
}

// Cell i of a strip whose cells are `size` pixels square; null past the end.
QImage stripCell(const QImage& strip, int size, int index)
{
    // The cell must fit whole: with 16-pixel cells in a strip 64 wide, index 3 ends at 64 and is
    // cut out, while index 4 would end at 80 and gives null.
    if (strip.isNull() || size <= 0 || index < 0 || (index + 1) * size > strip.width())
        return QImage();
    return strip.copy(index * size, 0, size, std::min(size, strip.height()));
}

// The cell must not be null, as its bottom-left pixel is read; AssignButtonGlyphs tests that
// first.
QImage transparentCell(const QImage& cell)
{
    if (cell.hasAlphaChannel())
        return cell.convertToFormat(QImage::Format_ARGB32);
    return MaskedByKeyColor(cell, cell.pixel(0, cell.height() - 1));
}

} // namespace

std::unique_ptr<TImageList> CreateImageList(int width, int height)
{
    return std::make_unique<TImageList>(width, height);
}

int AppendStripCells(TImageList& list, const QImage& strip)
{
    if (strip.isNull())
        return 0;
    // A strip 70 wide gives 4 cells of 16, and the last 6 columns are left.
    const int cells = strip.width() / list.Width();
    for (int i = 0; i < cells; ++i) {
        const QImage cell = strip.copy(i * list.Width(), 0, list.Width(), list.Height());
        if (strip.hasAlphaChannel())
            list.Add(cell);
        else
            list.AddMasked(cell, cell.pixel(0, list.Height() - 1));
    }
    return cells;
}

int LoadImageListFromResource(TImageList* list, const QString& resourceName)
{
    if (!list)
        return 0;
    const QImage strip = loadStrip(resourceName);
    if (strip.isNull()) {
        DebugLog(QStringLiteral("picture strip missing: ") + resourceName);
        return 0;
    }
    return AppendStripCells(*list, strip);
}

void LoadImageLists(TImageList* active, TImageList* disabled, const QString& area)
{
    LoadImageListFromResource(active, area + QStringLiteral("_A"));
    LoadImageListFromResource(disabled, area + QStringLiteral("_D"));
}

void MirrorImageListImage(TImageList* list, int index)
{
    if (!list || index < 0 || index >= list->Count())
        return;
    // The picture already has the list's size, so Replace neither cuts nor pads it; a second call
    // flips it back.
    list->Replace(index, list->Image(index).mirrored(true, false));
}

void MirrorImageLists(TImageList* active, TImageList* disabled, int index)
{
    MirrorImageListImage(active, index);
    MirrorImageListImage(disabled, index);
}

void AssignButtonGlyphs(
    const QString& area, const QList<QWidget*>& buttons, const QList<int>& indexes)
{
    const QImage active = loadStrip(area + QStringLiteral("_A"));
    const QImage disabled = loadStrip(area + QStringLiteral("_D"));
    // A missing active strip makes the size 0, so stripCell gives null and each button is logged
    // and skipped.
    const int size = active.height();
    const qsizetype count = std::min(buttons.size(), indexes.size());
    for (qsizetype i = 0; i < count; ++i) {
        auto* button = qobject_cast<QAbstractButton*>(buttons[i]);
        if (!button)
            continue;
        const QImage normal = stripCell(active, size, indexes[i]);
        if (normal.isNull()) {
            DebugLogComponent(QStringLiteral("no cell %1 in %2").arg(indexes[i]).arg(area), button);
            continue;
        }
        const QImage grey = stripCell(disabled, size, indexes[i]);
        // Asked before the icon path, since a TDropDownButton is a QAbstractButton too but takes
        // its picture as a strip.
        if (auto* dropDown = qobject_cast<TDropDownButton*>(button)) {
            // Its own two-cell glyph: the normal picture, then the disabled one.
            QImage work(2 * size, size, QImage::Format_ARGB32);
            // The key colour shows through wherever the pictures drawn over it are transparent,
            // and so marks those pixels in the glyph.
            work.fill(QColor(kGlyphKeyColor));
            QPainter painter(&work);
            painter.drawImage(0, 0, transparentCell(normal));
            if (!grey.isNull())
                painter.drawImage(size, 0, transparentCell(grey));
            painter.end();
            dropDown->SetGlyph(work);
            dropDown->SetNumGlyphs(2);
            continue;
        }
        QIcon icon;
        icon.addPixmap(QPixmap::fromImage(transparentCell(normal)), QIcon::Normal);
        // Without a disabled picture Qt derives one from the normal picture.
        if (!grey.isNull())
            icon.addPixmap(QPixmap::fromImage(transparentCell(grey)), QIcon::Disabled);
        button->setIcon(icon);
        button->setIconSize(QSize(size, size));
    }
}

} // namespace albumen
