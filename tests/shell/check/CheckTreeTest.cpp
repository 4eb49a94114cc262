// The problem list of the pre-order check, worked out on plain snapshots of a book.

#include "shell/check/CheckTree.h"

#include <QElapsedTimer>
#include <cstdio>
#include <gtest/gtest.h>

namespace albumen::test {
namespace {

// Snapshots of a book are built by hand, run through BuildErrorTree, and the flat node list that
// comes back is compared: headings, problem rows, their order and the critical flag. The helpers
// supply made-up object identities, numbered captions and double pages, and turn the result into
// short strings that are easy to compare. Distinct numbers give distinct addresses 16 bytes apart,
// so record(1) is 0x1010 and a node can be traced to its object by pointer alone. The last test
// only prints its time and checks the node count.
TFBObjectIni* record(int n)
{
    // identities only: the tree never reads through them
    return reinterpret_cast<TFBObjectIni*>(std::uintptr_t(0x1000 + 16 * n));
}

// Field n of Warnings reads Wn and Error(n) gives En, so a caption in a result shows its problem
// number directly. Seventeen fields are needed because a damaged dynamic object is problem 17.
TCheckTexts texts()
{
    TCheckTexts t;
    QStringList fields;
    for (int i = 1; i <= 17; ++i)
        fields << QStringLiteral("W%1").arg(i);
    t.Warnings = fields.join(u';');
    t.Objects = QStringLiteral("Background;Photo;Text;Spine;Clip-art;Line;Calendar;Dynamic");
    t.Error = [](int n) { return QStringLiteral("E%1").arg(n); };
    return t;
}

// SinglePage keeps its default here; a test that needs it sets it on the returned value.
TCheckDoublePage doublePage(int index, std::uint8_t kind, std::vector<TCheckObject> first,
    std::vector<TCheckObject> second = {})
{
    TCheckDoublePage page;
    page.Index = index;
    page.Kind = kind;
    page.Caption = QStringLiteral("DP%1").arg(index);
    page.FirstPage = std::move(first);
    page.SecondPage = std::move(second);
    return page;
}

// "caption|image|double page" per node, top nodes marked with "#".
QStringList rows(const TCheckTree& tree)
{
    QStringList out;
    // Problem alone decides the mark: a heading becomes "#DP2|-1|2", a row below it "W1|9|2".
    for (const TCheckNode& n : tree.Nodes)
        out << (n.Problem ? QString() : QStringLiteral("#"))
                + QStringLiteral("%1|%2|%3").arg(n.Caption).arg(n.Image).arg(n.DoublePage);
    return out;
}

TEST(CheckTree, WarningsBecomeRowsInTableOrder)
{
    struct Case {
        const char* name;
        std::uint8_t kind;
        TFBWarningStates warnings;
        QStringList expected;
        bool critical;
    };
    // The rows follow the problem numbers, not the order in which the warnings are written: the
    // first case names the bleed first, yet W1 comes before W6. The same wlIntegrity gives 12 for
    // a text and 14 for a clip-art, so the number depends on the object kind too.
    const std::vector<Case> cases{
        {"photo low-res and in bleed", otImage, {wlOverlapsBleed, wlLowRes},
            {"#DP2|-1|2", "W1|9|2", "W6|9|2"}, false},
        {"text damaged", otText, {wlIntegrity}, {"#DP2|-1|2", "W12|10|2"}, true},
        {"empty spine", otSpine, {wlEmptySpine}, {"#DP2|-1|2", "W5|11|2"}, false},
        {"clip-art damaged", otClipart, {wlIntegrity}, {"#DP2|-1|2", "W14|10|2"}, true},
        {"invalid characters", otText, {wlInvalidCharacter, wlTextCut},
            {"#DP2|-1|2", "W3|10|2", "W9|10|2"}, true},
        {"fold and bad res", otImage, {wlNearMiddle, wlOverlapsMiddle, wlBadRes},
            {"#DP2|-1|2", "W2|10|2", "W7|9|2", "W8|9|2"}, false},
        {"spelling only", otText, {wlSpelling}, {}, false},
        {"empty only", otImage, {wlEmpty}, {}, false},
    };
    for (const Case& c : cases) {
        TCheckSnapshot book;
        book.DoublePages.push_back(doublePage(2, 2, {{c.kind, c.warnings, record(1)}}));
        const TCheckTree tree = BuildErrorTree(book, 0, texts());
        EXPECT_EQ(rows(tree), c.expected) << c.name;
        EXPECT_EQ(tree.Critical, c.critical) << c.name;
        // Spelling and empty warnings yield no rows and no heading either, so there is no node 1
        // to look at in those cases.
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(tree.FirstProblem(), 1) << c.name;
            EXPECT_EQ(tree.Nodes[1].Object, record(1)) << c.name;
            // The description must carry the same number as the caption: "W1|9|2" is cut to "W1"
            // and turned into "E1".
            EXPECT_EQ(
                tree.Nodes[1].Description, c.expected[1].section(u'|', 0, 0).replace(u'W', u'E'))
                << c.name;
        }
    }
}

TEST(CheckTree, PagesAreWalkedByTheKindOfTheirDoublePage)
{
    // Both objects carry the same warning and differ only in their identity, so the pointer in a
    // row tells which page it came from.
    const TCheckObject a{otImage, {wlLowRes}, record(1)}, b{otImage, {wlLowRes}, record(2)};
    TCheckSnapshot book;
    book.DoublePages.push_back(doublePage(0, 0, {a}, {b})); // cover: first page only
    book.DoublePages.push_back(doublePage(1, 1, {a}, {b})); // first: second page only
    book.DoublePages.push_back(doublePage(2, 2, {a}, {b})); // middle: second, then first
    book.DoublePages.push_back(doublePage(3, 3, {a}, {b})); // last: first page only
    // Same kind as the middle double page, but the single-page flag leaves only the first page to
    // be walked.
    TCheckDoublePage single = doublePage(4, 2, {a}, {b});
    single.SinglePage = true;
    book.DoublePages.push_back(single);
    std::vector<std::pair<int, TFBObjectIni*>> seen;
    for (const TCheckNode& n : BuildErrorTree(book, 0, texts()).Nodes)
        if (n.Problem)
            seen.emplace_back(n.DoublePage, n.Object);
    const std::vector<std::pair<int, TFBObjectIni*>> expected{{0, record(1)}, {1, record(2)},
        {2, record(2)}, {2, record(1)}, {3, record(1)}, {4, record(1)}};
    EXPECT_EQ(seen, expected);
}

TEST(CheckTree, OneObjectModeCaptionsItsNodeFromTheObjectKinds)
{
    TCheckSnapshot book;
    book.DoublePages.push_back(doublePage(3, 2, {{otText, {wlTextCut}, record(5)}}));
    // With 4 in place of 0 the heading takes the object kind, "Text", instead of "DP3", and holds
    // the object itself.
    const TCheckTree tree = BuildErrorTree(book, 4, texts());
    EXPECT_EQ(rows(tree), QStringList({"#Text|-1|3", "W3|10|3"}));
    EXPECT_EQ(tree.Nodes[0].Object, record(5));
}

TEST(CheckTree, ShortLanguageTextsGiveEmptyCaptions)
{
    TCheckSnapshot book;
    book.DoublePages.push_back(doublePage(0, 2, {{otDynamic, {wlIntegrity}, record(1)}}));
    // Objects and Error stay unset and Warnings has two fields, so the lookups must yield empty
    // strings while both nodes and the critical flag remain.
    TCheckTexts t;
    t.Warnings = QStringLiteral("only;two");
    const TCheckTree tree = BuildErrorTree(book, 4, t);
    ASSERT_EQ(tree.Nodes.size(), 2u);
    EXPECT_EQ(tree.Nodes[0].Caption, QString());
    EXPECT_EQ(tree.Nodes[1].Caption, QString()) << "problem 17 of a two-field text";
    EXPECT_EQ(tree.Nodes[1].Description, QString());
    EXPECT_TRUE(tree.Critical);
}

} // namespace
} // namespace albumen::test

namespace albumen::test {
namespace {

// Timing of a large book: 100 double pages, 600 objects, 300 of them warned.
TEST(CheckTree, LargeBookTiming)
{
    TCheckSnapshot book;
    for (int d = 0; d < 100; ++d) {
        std::vector<TCheckObject> first, second;
        for (int o = 0; o < 6; ++o) {
            // Odd objects get two warnings and even ones none, which makes three warned objects on
            // each double page.
            const TFBWarningStates w
                = (o % 2) ? TFBWarningStates{wlLowRes, wlOverlapsBleed} : TFBWarningStates{};
            (o < 3 ? first : second).push_back({otImage, w, record(d * 6 + o)});
        }
        book.DoublePages.push_back(doublePage(d, 2, first, second));
    }
    QElapsedTimer timer;
    timer.start();
    const TCheckTree tree = BuildErrorTree(book, 0, texts());
    std::printf(
        "BuildErrorTree, 100 double pages, 600 objects: %.2f ms\n", timer.nsecsElapsed() / 1e6);
    // Each double page gives one heading and 3 x 2 = 6 rows, so 100 headings and 600 rows in all.
    EXPECT_EQ(tree.Nodes.size(), 100u + 600u);
}

} // namespace
} // namespace albumen::test
