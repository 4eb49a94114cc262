// The wizard's decisions: drop zones and refusals, moves, the toggles, page ranges,
// the status line and the finished request.

#include "shell/autofill/AutoFillRules.h"
#include "document/content/ZTAutoFillData.h"

#include <gtest/gtest.h>

namespace albumen::test {
namespace {

TEST(AutoFillRules, DropZoneBoundaries)
{
    // Cell 10..89: h = 83, h / 3 = 27: before below 35, after above 64.
    const int f = 10, g = 89;
    const int before = 35;
    const int after = 64;
    struct Case {
        int x;
        TDropMode zone;
    } cases[] = {{before - 1, dmBefore}, {before, dmSwap}, {before + 1, dmSwap},
        {after - 1, dmSwap}, {after, dmSwap}, {after + 1, dmAfter}, {f, dmBefore}, {g, dmAfter}};
    for (const Case& c : cases)
        EXPECT_EQ(DropZone(c.x, f, g), c.zone) << "x = " << c.x;
}

TEST(AutoFillRules, DropRefusals)
{
    struct Case {
        TDropMode zone;
        int target, focused, selected;
        TDropMode mode;
    } cases[] = {
        {dmSwap, 4, 4, 1, dmNone}, // onto itself
        {dmBefore, 4, 4, 1, dmNone}, {dmSwap, 7, 4, 3, dmNone}, // several selected cannot swap
        {dmBefore, 7, 4, 3, dmBefore},
        {dmAfter, 3, 4, 1, dmNone}, // just before F, after: no change
        {dmBefore, 3, 4, 1, dmBefore},
        {dmBefore, 5, 4, 1, dmNone}, // just after F, before: no change
        {dmAfter, 5, 4, 1, dmAfter}, {dmSwap, 9, 4, 1, dmSwap},
        {dmSwap, -1, 4, 1, dmNone}, // no target at all
    };
    for (const Case& c : cases)
        EXPECT_EQ(DropMode(c.zone, c.target, c.focused, c.selected), c.mode)
            << c.zone << " " << c.target << " " << c.focused << " " << c.selected;
}

TEST(AutoFillRules, ManualDropTargetPicksNeighbours)
{
    // Own target wins; one neighbour is taken; of two the right one unless x is more than
    // 2 pixels left of its icon; none: the remembered one.
    EXPECT_EQ(ManualDropTarget(5, 1, 2, 100, 100, 9), 5);
    EXPECT_EQ(ManualDropTarget(-1, 1, -1, 100, 0, 9), 1);
    EXPECT_EQ(ManualDropTarget(-1, -1, 2, 100, 0, 9), 2);
    EXPECT_EQ(ManualDropTarget(-1, 1, 2, 98, 100, 9), 2);
    EXPECT_EQ(ManualDropTarget(-1, 1, 2, 97, 100, 9), 1);
    EXPECT_EQ(ManualDropTarget(-1, -1, -1, 100, 0, 9), 9);
}

TEST(AutoFillRules, ApplyMoveKeepsSelectionOrderNextToTarget)
{
    const std::vector<int> order{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    using V = std::vector<int>;
    // One item.
    EXPECT_EQ(ApplyMove(order, {2}, 6, 2, dmBefore), (V{0, 1, 3, 4, 5, 2, 6, 7, 8, 9}));
    EXPECT_EQ(ApplyMove(order, {2}, 6, 2, dmAfter), (V{0, 1, 3, 4, 5, 6, 2, 7, 8, 9}));
    EXPECT_EQ(ApplyMove(order, {7}, 1, 7, dmBefore), (V{0, 7, 1, 2, 3, 4, 5, 6, 8, 9}));
    EXPECT_EQ(ApplyMove(order, {2}, 6, 2, dmSwap), (V{0, 1, 6, 3, 4, 5, 2, 7, 8, 9}));
    // Three selected (in the order 8, 1, 3), some before and some after T = 5.
    EXPECT_EQ(ApplyMove(order, {8, 1, 3}, 5, 8, dmBefore), (V{0, 2, 4, 8, 1, 3, 5, 6, 7, 9}));
    EXPECT_EQ(ApplyMove(order, {8, 1, 3}, 5, 8, dmAfter), (V{0, 2, 4, 5, 8, 1, 3, 6, 7, 9}));
    // The target itself among the selected stays where it is.
    EXPECT_EQ(ApplyMove(order, {5, 9}, 5, 9, dmAfter), (V{0, 1, 2, 3, 4, 5, 9, 6, 7, 8}));
    // A refused move changes nothing.
    EXPECT_EQ(ApplyMove(order, {2}, 6, 2, dmNone), order);
}

TEST(AutoFillRules, MajorityToggles)
{
    // Photos: two of three included -> all excluded; then all included again; a tie includes.
    EXPECT_TRUE(PhotoToggleExcludes(1, 2));
    EXPECT_FALSE(PhotoToggleExcludes(3, 0));
    EXPECT_FALSE(PhotoToggleExcludes(1, 1));
    // Templates: include when more are excluded; a tie excludes.
    EXPECT_TRUE(TemplateToggleIncludes(2, 1));
    EXPECT_FALSE(TemplateToggleIncludes(1, 1));
    EXPECT_FALSE(TemplateToggleIncludes(0, 1));
}

TEST(AutoFillRules, PageRangeEntriesAndStatus)
{
    const QStringList entries = PageRangeEntries(QStringLiteral("Page;Last page"), 24);
    ASSERT_EQ(entries.size(), 24);
    EXPECT_EQ(entries.first(), QStringLiteral("Page 1"));
    EXPECT_EQ(entries[22], QStringLiteral("Page 23"));
    EXPECT_EQ(entries.last(), QStringLiteral("Last page"));

    struct Case {
        int places, pages, photos, status;
    } cases[] = {{4, 10, 0, 0}, {0, 10, 5, 2}, {2, 10, 21, 2}, {2, 10, 20, 1}, {4, 1, 3, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(AutoFillStatus(c.places, c.pages, c.photos), c.status)
            << c.places << "x" << c.pages << " for " << c.photos;

    int from = 7, to = 3;
    OrderRange(from, to);
    EXPECT_EQ(from, 3);
    EXPECT_EQ(to, 7);
}

TEST(AutoFillRules, FinishedRequest)
{
    // The double-page mapping of each project layout (cover + double pages, no cover,
    // single pages, one page a double page) for a book of 24 pages / 14 double pages.
    const std::function<int(int)> layouts[4] = {[](int p) {
                                                    return p <= 1 ? p : p == 24 ? 13 : p / 2 + 1;
                                                },
        [](int p) { return p / 2; }, [](int p) { return p; }, [](int p) { return p - 1; }};
    const int expectedFirst[4] = {3, 2, 4, 3};
    const int expectedLast[4] = {6, 5, 10, 9};
    for (int layout = 0; layout < 4; ++layout) {
        TZTAutoFillData request;
        request.LastPage = 24;
        request.FirstPage = 5;
        request.Mirror = 3; // not offered by the wizard: kept
        FinishAutoFillRequest(request, {QStringLiteral("a.jpg")}, {QStringLiteral("bg")},
            {QStringLiteral("{layout}\\two.data")}, true, true, 3, 9, layouts[layout]);
        EXPECT_EQ(request.FirstPage, 4);
        EXPECT_EQ(request.LastPage, 10);
        EXPECT_EQ(request.UndoFirst, expectedFirst[layout]) << layout;
        EXPECT_EQ(request.UndoLast, expectedLast[layout]) << layout;
        EXPECT_TRUE(request.Undo);
        EXPECT_EQ(request.ProgressBy, 1);
        EXPECT_FALSE(request.DoublePageSteps);
        EXPECT_EQ(request.Fit, 1);
        EXPECT_EQ(request.Mirror, 3);
    }
    // Without the range: from page 1, the last page as the caller gave it.
    TZTAutoFillData request;
    request.FirstPage = 7;
    request.LastPage = 24;
    FinishAutoFillRequest(request, {}, {}, {}, false, false, 3, 9, layouts[0]);
    EXPECT_EQ(request.FirstPage, 1);
    EXPECT_EQ(request.LastPage, 24);
    EXPECT_EQ(request.UndoFirst, 1);
    EXPECT_EQ(request.UndoLast, 13);
    EXPECT_EQ(request.Fit, 0);
}

} // namespace
} // namespace albumen::test
