#pragma once

// Filling image lists and button glyphs from the program's picture strips. A strip is one
// row of square cells "ZT_IL_<AREA>_A" (normal pictures) or "_D" (disabled ones) among
// the resources. A cell with an alpha channel keeps it; a cell without one is transparent
// where it has the colour of its own bottom-left pixel. Lists are only appended to, so
// areas loaded one after another continue the numbering.

#include <QList>
#include <QString>

#include <memory>

class QImage;
class QWidget;

namespace albumen {

class TImageList;

std::unique_ptr<TImageList> CreateImageList(int width, int height);

// Appends the cells of a strip image: width div cell width cells (a narrower rest is
// ignored), rows below the cell height ignored. Returns how many were added.
int AppendStripCells(TImageList& list, const QImage& strip);
// Appends the cells of the strip resource; a missing strip adds nothing and is logged.
int LoadImageListFromResource(TImageList* list, const QString& resourceName);
// Appends "<area>_A" to the active list and "<area>_D" to the disabled list; a list given
// as none is skipped. The area is passed whole ("ZT_IL_TOOLBAR").
void LoadImageLists(TImageList* active, TImageList* disabled, const QString& area);

// Flips one picture in place (right-to-left layouts); none or an index outside the list
// changes nothing.
void MirrorImageListImage(TImageList* list, int index);
void MirrorImageLists(TImageList* active, TImageList* disabled, int index);

// Gives button i the normal picture of cell indexes[i] of the area's active strip and,
// when the disabled strip exists, its disabled picture from that strip. Widgets that are
// no buttons are skipped, and so is an index past the strip (logged).
void AssignButtonGlyphs(
    const QString& area, const QList<QWidget*>& buttons, const QList<int>& indexes);

} // namespace albumen
