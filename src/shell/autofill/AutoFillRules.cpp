/*
 * Stateless helpers for the auto-fill wizard, so a caller has to keep values such as the
 * remembered drop row itself. For a manual move the results feed one another: ManualDropTarget
 * gives a row, DropZone a zone within its cell, DropMode drops the pointless cases, and ApplyMove
 * and MarkerPoint turn the mode into a new order and a marker position. The rest settle toggles,
 * page ranges, the status and the finished request.
 */
#include "shell/autofill/AutoFillRules.h"

#include "document/content/ZTAutoFillData.h"

#include <algorithm>

namespace albumen {

int ManualDropTarget(
    int ownTarget, int leftRow, int rightRow, int x, int rightIconLeft, int remembered)
{
    if (ownTarget >= 0)
        return ownTarget;
    // With rightIconLeft at 50, x = 47 picks the left row and x = 48 the right one.
    if (leftRow >= 0 && rightRow >= 0)
        return x < rightIconLeft - 2 ? leftRow : rightRow;
    if (rightRow >= 0)
        return rightRow;
    if (leftRow >= 0)
        return leftRow;
    return remembered;
}

TDropMode DropZone(int x, int f, int g)
{
    // For a cell from 0 to 100, h / 3 is 34: x below 32 gives before, above 68 after, 32 to 68
    // swap.
    const int h = g - f + 4;
    if (x < f + h / 3 - 2)
        return dmBefore;
    if (x > g - h / 3 + 2)
        return dmAfter;
    return dmSwap;
}

TDropMode DropMode(TDropMode zone, int targetRow, int focusedRow, int selectedCount)
{
    if (targetRow < 0 || targetRow == focusedRow)
        return dmNone;
    if (zone == dmSwap && selectedCount > 1)
        return dmNone;
    if (targetRow == focusedRow - 1 && zone == dmAfter)
        return dmNone;
    if (targetRow == focusedRow + 1 && zone == dmBefore)
        return dmNone;
    return zone;
}

std::vector<int> ApplyMove(const std::vector<int>& order, const std::vector<int>& selected,
    int target, int focused, TDropMode mode)
{
    std::vector<int> result = order;
    const auto find = [&result](int key) { return std::find(result.begin(), result.end(), key); };
    if (mode == dmSwap) {
        auto a = find(focused);
        auto b = find(target);
        if (a != result.end() && b != result.end())
            std::iter_swap(a, b);
        return result;
    }
    if ((mode != dmBefore && mode != dmAfter) || find(target) == result.end())
        return result;
    // The target never joins the moving keys, so it survives the erase as the anchor. Moving 5 and
    // 2 before 3 in 1 2 3 4 5 gives 1 5 2 3 4.
    std::vector<int> moving;
    for (int key : selected)
        if (key != target && find(key) != result.end()
            && std::find(moving.begin(), moving.end(), key) == moving.end())
            moving.push_back(key);
    result.erase(std::remove_if(result.begin(), result.end(),
                     [&moving](int key) {
                         return std::find(moving.begin(), moving.end(), key) != moving.end();
                     }),
        result.end());
    auto at = find(target);
    if (mode == dmAfter)
        ++at;
    result.insert(at, moving.begin(), moving.end());
    return result;
}

bool PhotoToggleExcludes(int excludedCount, int includedCount)
{
    // A tie gives false, so the photos become included.
    return excludedCount - includedCount < 0;
}

bool TemplateToggleIncludes(int excludedCount, int includedCount)
{
    // A tie gives false here too, but that excludes the templates.
    return excludedCount > includedCount;
}

QStringList PageRangeEntries(const QString& limitText, int pageCount)
{
    const QStringList words = limitText.split(QLatin1Char(';'));
    QStringList entries;
    // A count of 3 gives two numbered entries and the last one, so an entry's index + 1 is its
    // page number.
    for (int n = 1; n <= pageCount - 1; ++n)
        entries << words.value(0) + QLatin1Char(' ') + QString::number(n);
    entries << words.value(1);
    return entries;
}

int AutoFillStatus(int maxSlots, int pages, int photos)
{
    if (photos == 0)
        return 0;
    // The product is taken in 64 bits so that large counts cannot overflow int.
    if (qint64(maxSlots) * pages < photos)
        return 2;
    return 1;
}

void OrderRange(int& from, int& to)
{
    if (to < from)
        std::swap(from, to);
}

void FinishAutoFillRequest(TZTAutoFillData& request, const QStringList& photos,
    const QStringList& backgrounds, const QStringList& layouts, bool fit, bool limit, int fromIndex,
    int toIndex, const std::function<int(int page)>& pageToDoublePage)
{
    request.Photos = photos;
    request.Backgrounds = backgrounds;
    request.Layouts = layouts;
    request.Fit = fit ? 1 : 0;
    if (limit) {
        request.FirstPage = fromIndex + 1;
        request.LastPage = toIndex + 1;
    } else {
        request.FirstPage = 1;
    }
    request.DoublePageSteps = false;
    request.ProgressBy = 1;
    request.Undo = true;
    // The page range must be set before this, as the undo range is derived from it.
    request.UndoFirst = pageToDoublePage ? pageToDoublePage(request.FirstPage) : 0;
    request.UndoLast = pageToDoublePage ? pageToDoublePage(request.LastPage) : 0;
}

QPoint MarkerPoint(TDropMode mode, const QRect& cell)
{
    const int y = cell.center().y();
    switch (mode) {
    case dmBefore:
        return {cell.left() - 2, y};
    case dmAfter:
        return {cell.right() + 2, y};
    default:
        return {cell.center().x(), y};
    }
}

} // namespace albumen
