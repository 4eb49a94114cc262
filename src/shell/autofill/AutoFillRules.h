#pragma once

// The decisions of the auto-fill wizard as plain functions: where a dragged photo lands,
// how the list's order changes, the majority rule of the include toggles, the page-range
// entries, the status line and the finished request. The wizard's window only applies them.

#include <QRect>
#include <QStringList>

#include <functional>
#include <vector>

namespace albumen {

struct TZTAutoFillData;

// Drop modes of a manual move; dmNone refuses the drop (no marker).
enum TDropMode { dmNone = -2, dmBefore = -1, dmSwap = 0, dmAfter = 1 };

// The row a drag at x points at: the list's own target (the item under the point) when
// there is one; else of the items 4 pixels to the left and right of the point the one that
// exists, the right one when both do unless x lies more than 2 pixels left of the right
// one's icon; else the remembered target. -1 for none.
int ManualDropTarget(
    int ownTarget, int leftRow, int rightRow, int x, int rightIconLeft, int remembered);

// The zone of x in a cell spanning f to g (h = g - f + 4): before the first third (less
// 2 pixels), after the last third (plus 2 pixels), else the middle (swap).
TDropMode DropZone(int x, int f, int g);

// The zone with the refusals applied: the target is the focused item; several selected
// items onto the middle; a target directly before the focused item with "after", or
// directly after it with "before" (those would not move anything).
TDropMode DropMode(TDropMode zone, int targetRow, int focusedRow, int selectedCount);

// The order after a move. `order` holds item keys (rows, ids) in list order; `selected`
// the moved keys in selection order. Before/after: the selected items end adjacent,
// directly before (after) the target, in selection order. Swap: focused and target trade
// places. Keys not in `order` are ignored.
std::vector<int> ApplyMove(const std::vector<int>& order, const std::vector<int>& selected,
    int target, int focused, TDropMode mode);

// The toggle of the selected photos: true when they all become excluded (more of them
// were included than excluded), false when they all become included.
bool PhotoToggleExcludes(int excludedCount, int includedCount);
// The toggle of the selected templates: true when they all become included (more of them
// were excluded than included), false when they all become excluded.
bool TemplateToggleIncludes(int excludedCount, int includedCount);

// The entries of the page-range boxes from "TxtLimit" ("Page;Last page"): "Page 1" to
// "Page <count - 1>", then "Last page".
QStringList PageRangeEntries(const QString& limitText, int pageCount);

// 0 nothing to say (no photos), 2 the layouts cannot take every photo (largest slot count
// times pages below the photos), else 1.
int AutoFillStatus(int maxSlots, int pages, int photos);

// Swaps the two range indexes when the end lies before the start.
void OrderRange(int& from, int& to);

// The wizard's outcome written into the request: lists, fit, page range (the boxes'
// indexes + 1 when `limit`, else first page 1 and the last page kept), no double-page
// steps, progress by pages, undo over the double pages of the first and last page.
void FinishAutoFillRequest(TZTAutoFillData& request, const QStringList& photos,
    const QStringList& backgrounds, const QStringList& layouts, bool fit, bool limit, int fromIndex,
    int toIndex, const std::function<int(int page)>& pageToDoublePage);

// Where the drop marker goes for a target cell: left edge - 2 (before), right edge + 2
// (after), the centre (swap); vertically the cell's middle.
QPoint MarkerPoint(TDropMode mode, const QRect& cell);

} // namespace albumen
