/*
 * Exercises the project object, its grid, and the path from format and style files to page sizes,
 * page counts and page geometry. The first two tests build a TZTProject directly, while the rest
 * work on the edit object inherited from BookFixture. Where a test loads a style itself, the
 * product code comes first, then RegisterLibraryPaths, then LoadStyle, with ReadBookFormat before
 * LoadStyle when sizes are checked. Most tests are tables of cases whose expected numbers are in
 * millimetres, or in pixels at 96 per inch for the grid.
 */
#include "document/project/ZTProject.h"
#include "foundation/ui/ZTCommonUtilities.h"
#include "imaging/script/ZTScript.h"
#include "platform/imageview/GridLayer.h"

#include "BookFixture.h"

namespace albumen::test {
namespace {

TEST(ZTProject, ProductTextsAndChangeNotices)
{
    TZTProject project(nullptr);
    struct Case {
        const char* text;
        int code;
        const char* back;
    };
    // The text is read as hexadecimal in either case and written back as at least two upper-case
    // digits, so "1a" gives 26 and then "1A". 0xFFFF means no product and is written as an empty
    // text. Empty, negative, oversized and unreadable input all end there, and so does "FFFF"
    // itself, which leaves FFFE as the highest code in the table that survives the round trip.
    const Case cases[] = {{"5", 5, "05"}, {"1a", 26, "1A"}, {"1A", 26, "1A"}, {"0", 0, "00"},
        {"FFFE", 0xFFFE, "FFFE"}, {"", 0xFFFF, ""}, {"FFFF", 0xFFFF, ""}, {"FFFFFFFF", 0xFFFF, ""},
        {"-1", 0xFFFF, ""}, {"zz", 0xFFFF, ""}, {"$1A", 0xFFFF, ""}};
    for (const Case& c : cases) {
        project.SetProductText(QString::fromLatin1(c.text));
        EXPECT_EQ(project.ProductCode, c.code) << c.text;
        EXPECT_EQ(project.GetProductText(), QString::fromLatin1(c.back)) << c.text;
    }
    project.SetProductText(QStringLiteral("0"));
    EXPECT_FALSE(project.ProductName.isEmpty());
    // Code 7 follows code 0 on the same object, so this also checks that the name found for 0 is
    // not left behind.
    project.SetProductText(QStringLiteral("7"));
    EXPECT_TRUE(project.ProductName.isEmpty());

    int notices = 0;
    project.OnChange = [&](TZTProject*, std::uint8_t, int) { ++notices; };
    project.BeginUpdate();
    // Inside BeginUpdate the flag is stored at once and only the notice is held back.
    project.SetModified(true);
    EXPECT_TRUE(project.Modified);
    EXPECT_EQ(notices, 0);
    project.EndUpdate();
    project.EndUpdate(); // unmatched: stays at 0
    EXPECT_EQ(project.UpdateLock, 0);
    // The counter is never reset, so a total of 1 also means that EndUpdate does not deliver the
    // notice suppressed earlier.
    project.SetModified(true);
    EXPECT_EQ(notices, 1) << "a notice even when the flag did not change";
}

TEST(ZTGrid, SpacingAndSubdivisionFollowTheScreenResolution)
{
    // The resolution is a global setting. It is saved here and put back on the last line, which is
    // reached even after failed checks because EXPECT macros do not leave the test.
    const int previous = ScreenPixelsPerInch();
    SetScreenPixelsPerInch(96);
    // Declared before the project and the layer, which both receive pointers into it, so it is
    // destroyed after them.
    ImageView view;
    TZTProject project(&view);
    GridLayer layer(&view.Layers());
    project.Grid->SetGridLayer(&layer);
    struct Case {
        float mm;
        double pixels;
        int subdivision, layerSubdivision;
    };
    // Pixels are mm * 96 / 25.4, so 5 mm gives 18.897. 0.1 mm would be 0.38 pixels and is raised
    // to 1. SetSize also picks the subdivision, and where the grid has 0 the layer gets 1.
    const Case cases[] = {{0.1f, 1.0, 0, 1}, {5.0f, 18.897, 5, 5}, {20.0f, 75.59, 10, 10}};
    for (const Case& c : cases) {
        project.Grid->SetSize(c.mm);
        EXPECT_NEAR(layer.Spacing(), c.pixels, 0.01) << c.mm;
        EXPECT_EQ(project.Grid->Subdivision, c.subdivision) << c.mm;
        EXPECT_EQ(layer.Subdivision(), c.layerSubdivision) << c.mm;
    }
    project.Grid->SetStyle(0);
    EXPECT_EQ(layer.Style(), GridLayer::StyleLines);
    project.Grid->SetSnap(false);
    EXPECT_EQ(layer.SnapOptions & (GridLayer::SnapPositions | GridLayer::SnapSizes), 0);
    project.Grid->SetSnap(true);
    EXPECT_EQ(layer.SnapOptions & (GridLayer::SnapPositions | GridLayer::SnapSizes),
        GridLayer::SnapPositions | GridLayer::SnapSizes);
    // One inch is 25.4 mm, so the origin lands on 96 and 192 pixels.
    project.Grid->SetOrigin(QPointF(25.4, 50.8));
    EXPECT_EQ(layer.Origin(), QPointF(96, 192));

    // painting into a buffer keeps to the clip rectangle (millimetres)
    view.SetBitmapSize(400, 400);
    view.SetClientSize(QSize(400, 400));
    project.Grid->SetOrigin(QPointF(0, 0));
    project.Grid->SetSize(5.0f);
    project.Grid->SetColor(0xFF000000u);
    project.Grid->ClipRect = QRectF(QPointF(25.4, 25.4), QPointF(50.8, 50.8)); // 96..192 px
    Bitmap32 buffer(400, 400);
    buffer.clear(Color32White);
    project.Grid->PaintTo(buffer);
    int inside = 0, outside = 0;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; ++x) {
            const bool drawn = buffer.pixel(x, y) != Color32White;
            // Half-open bounds: pixel 96 belongs to the clip rectangle and pixel 192 is already
            // outside.
            const bool in = x >= 96 && x < 192 && y >= 96 && y < 192;
            (in ? inside : outside) += drawn ? 1 : 0;
        }
    EXPECT_GT(inside, 100);
    EXPECT_EQ(outside, 0);
    project.Grid->SetVisible(false);
    buffer.clear(Color32White);
    project.Grid->PaintTo(buffer);
    EXPECT_EQ(buffer.pixel(100, 100), Color32White);
    SetScreenPixelsPerInch(previous);
}

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class BookFormat : public BookFixture {};

TEST_F(BookFormat, SampleEditionFormatsAndStyles)
{
    struct Case {
        int product;
        const char* style;
        float coverW, coverH, coverBleedX, pageW, pageH, pageBleed, spine;
        int layout, pages;
    };
    const Case cases[] = {{0, "classic", 436, 303, 5, 216, 303, 3, 8, 0, 24},
        {0, "layflat", 436, 303, 5, 216, 303, 3, 8, 1, 20},
        {1, "calendar", 303, 216, 3, 303, 216, 3, 0, 2, 12},
        {1, "cards", 303, 216, 3, 303, 216, 3, 0, 3, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        edit->ProductCode = c.product;
        edit->Format = 1;
        edit->StyleName = QString::fromLatin1(c.style);
        edit->RegisterLibraryPaths();
        edit->ReadBookFormat();
        // Starting from 0 lets LoadStyle fill in the style's own page count; a non-zero value is
        // kept, as a later test shows.
        int pages = 0;
        edit->LoadStyle(edit->StyleName, pages);
        const TFBBookFormat& f = edit->BookFormat;
        EXPECT_FLOAT_EQ(f.Kinds[dpCover].Width, c.coverW);
        EXPECT_FLOAT_EQ(f.Kinds[dpCover].Height, c.coverH);
        EXPECT_FLOAT_EQ(f.Kinds[dpCover].BleedX, c.coverBleedX);
        EXPECT_FLOAT_EQ(f.Kinds[dpCover].SpineWidth, 0);
        // One page section feeds every kind from dpFirst to dpLast, while the cover keeps its own
        // size and a spine of 0.
        for (int k = dpFirst; k <= dpLast; ++k) {
            EXPECT_FLOAT_EQ(f.Kinds[std::size_t(k)].Width, c.pageW);
            EXPECT_FLOAT_EQ(f.Kinds[std::size_t(k)].Height, c.pageH);
            EXPECT_FLOAT_EQ(f.Kinds[std::size_t(k)].BleedX, c.pageBleed);
            EXPECT_FLOAT_EQ(f.Kinds[std::size_t(k)].BleedY, c.pageBleed);
            EXPECT_FLOAT_EQ(f.Kinds[std::size_t(k)].SpineWidth, c.spine);
        }
        EXPECT_EQ(f.ProjectLayout, c.layout);
        EXPECT_EQ(f.NoCover, c.layout == 1 || c.layout == 3);
        EXPECT_EQ(pages, c.pages);
    }
    // the style scripts are in the dialect our interpreter runs
    for (const char* style : {"classic", "calendar"}) {
        edit->ProductCode = QString::fromLatin1(style) == QLatin1String("classic") ? 0 : 1;
        edit->StyleName = QString::fromLatin1(style);
        edit->RegisterLibraryPaths();
        int pages = 0;
        edit->LoadStyle(edit->StyleName, pages);
        edit->RunCommonScript();
        EXPECT_FALSE(edit->ScriptEngine->IsEmpty()) << style;
        EXPECT_TRUE(edit->ScriptEngine->HasFunction(QStringLiteral("AddContent")))
            << style << edit->ScriptEngine->Messages.join(u'\n').toStdString();
    }
    // Runs against the calendar style, which the last pass of the loop left loaded. The script
    // call is replaced by its result, and {layout} stays in the text unexpanded.
    EXPECT_EQ(edit->ResolveTemplateName(
                  QStringLiteral("{script:MonthLayout()}"), QStringLiteral("{layout}"), false),
        QStringLiteral("{layout}\\month"));
}

TEST_F(BookFormat, FormatSectionsBleedsAndStyleFallbacks)
{
    // The folder is built from the product code as two hex digits and the format number, matching
    // ProductCode 5 and Format 10000 below.
    const QString lib = temp.filePath(QStringLiteral("lib/05/10000/style"));
    QDir().mkpath(lib);
    auto write = [](const QString& name, const QByteArray& text) {
        QFile f(name);
        // A failed ASSERT returns from the lambda only, so the test itself carries on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    // FormatSub 3 selects [cover3] and [page3]. The widths 1 and 2 in the plain sections are there
    // to show up if the suffix is ignored.
    write(temp.filePath(QStringLiteral("lib/05/10000/format.data")),
        "[cover]\nwidth=1\n[page]\nwidth=2\n[cover3]\nwidth=300\nheight=200\nbleedx=3\n"
        "[page3]\nwidth=150\nheight=200\nbleed=4\n");
    write(lib + QStringLiteral("/empty.data"), "[pages]\ncount=0\n");
    // Item 0 is not a number, and the expected count is the fallback of 16, not the 30 that
    // follows.
    write(lib + QStringLiteral("/odd.data"),
        "[pages]\ncount=2\n0=x\n1=30\nstep=2\n[options]\nprojectlayout=9\n");
    write(
        lib + QStringLiteral("/first.data"), "[pages]\ncount=2\n0=24\n1=30\n[cover]\nnospine=1\n");
    RegisterVirtualPath(QStringLiteral("libroot"), temp.filePath(QStringLiteral("lib")));
    edit->ProductCode = 5;
    edit->Format = 10000;
    edit->FormatSub = 3;
    edit->RegisterLibraryPaths();
    edit->ReadBookFormat();
    const TFBBookFormat& f = edit->BookFormat;
    EXPECT_FLOAT_EQ(f.Kinds[dpCover].Width, 300);
    EXPECT_FLOAT_EQ(f.Kinds[dpCover].BleedX, 3);
    EXPECT_FLOAT_EQ(f.Kinds[dpCover].BleedY, 0) << "bleedx without bleedy";
    EXPECT_FLOAT_EQ(f.Kinds[dpMiddle].BleedX, 4);
    EXPECT_FLOAT_EQ(f.Kinds[dpMiddle].BleedY, 4);
    EXPECT_FLOAT_EQ(f.Kinds[dpLast].SpineWidth, 5) << "default spine";

    struct Case {
        const char* style;
        int pages;
    };
    // an empty list used to make every new book fail: 16 pages now
    const Case cases[] = {{"empty", 16}, {"odd", 16}, {"first", 24}, {"missing", 16}};
    for (const Case& c : cases) {
        int pages = 0;
        edit->LoadStyle(QString::fromLatin1(c.style), pages);
        EXPECT_EQ(pages, c.pages) << c.style;
    }
    EXPECT_EQ(edit->BookFormat.ProjectLayout, 0) << "an impossible layout is layout 0";
    // 32 is not among the style's 24 and 30, yet it stays: LoadStyle does not replace a count that
    // is already set.
    int kept = 32;
    // A control value holds section, key and value separated by semicolons. These must be in place
    // before LoadStyle.
    edit->Controls.SetValue(QStringLiteral("o1"), QStringLiteral("options;projectlayout;2"));
    edit->Controls.SetValue(QStringLiteral("count"), QStringLiteral("pages;count;0"));
    edit->LoadStyle(QStringLiteral("first"), kept);
    EXPECT_EQ(kept, 32);
    EXPECT_TRUE(edit->BookFormat.NoSpine);
    EXPECT_EQ(edit->StyleValue(QStringLiteral("options"), QStringLiteral("projectlayout")),
        QStringLiteral("2"))
        << "the project's control overrides the style in memory";
    EXPECT_EQ(edit->AllowedPageCounts, QStringList({"24", "30"})) << "\"count\" is no override";
}

TEST_F(BookFormat, PageCountsPerLayout)
{
    struct Case {
        int product;
        const char* style;
        int pages, doublePages;
    };
    // Classic has the cover, a single first page, 11 spreads for 22 pages and a single last page,
    // which makes 14. Layflat has NoCover set and comes to one less. Calendar has a cover plus one
    // entry per page, and cards one entry per page without a cover.
    const Case cases[] = {{0, "classic", 24, 14}, {0, "layflat", 24, 13}, {1, "calendar", 12, 13},
        {1, "cards", 10, 10}};
    for (const Case& c : cases) {
        // A fresh object for each case, so nothing from the previous book carries over.
        edit = std::make_unique<TFBEdit>(&view);
        openBook(c.product, QString::fromLatin1(c.style), c.pages);
        EXPECT_EQ(edit->DoublePageCount(), c.doublePages) << c.style;
        EXPECT_EQ(edit->GetPageCount(), c.pages) << c.style;
    }
}

// Six cases are in the table; the calendar page at the end is the seventh.
TEST_F(BookFormat, PageGeometryOfTheSevenCases)
{
    openBook(0, QStringLiteral("classic"), 24); // page 216 x 303, bleed 3; cover 436, bleed 5
    struct Case {
        int index;
        bool rtl;
        int side; // the page chosen: 0 left, 1 right
        double offset, originX, safeLeft, safeRight, pageOriginX, width;
    };
    const double W = 216, b = 3;
    // In a spread the two pages meet at their trimmed edges, at W - b = 213. A right-hand page is
    // therefore safe from 213 to 2 * 216 - 9 = 423, a left-hand one from 3 to 213, and a middle
    // spread from 3 to 423. Reading direction swaps the side of the single first and last pages.
    const Case cases[] = {
        {0, false, 0, 0, 5, 5, 436 - 5, 5, 436}, // cover
        {1, false, 1, W, W - b, W - b, 2 * W - 3 * b, b, W}, // first
        {1, true, 1, 0, b, b, W - b, 0 + b, W}, // first, right to left
        {2, false, 0, 0, b, b, 2 * W - 3 * b, b, W}, // middle
        {13, false, 0, 0, b, b, W - b, b, W}, // last
        {13, true, 0, W, W - b, W - b, 2 * W - 3 * b, (W - 2 * b) + W - b, W}, // last, rtl
    };
    for (const Case& c : cases) {
        edit->RightToLeftBook = c.rtl;
        edit->CurrentIndex = c.index;
        const TFBPageGeometry g = edit->GetPageGeometry();
        // The trace number joins index and direction: 131 is index 13, right to left.
        SCOPED_TRACE(c.index * 10 + c.rtl);
        EXPECT_EQ(g.Page, edit->DoublePages[std::size_t(c.index)]->Page(c.side));
        EXPECT_DOUBLE_EQ(g.OffsetX, c.offset);
        EXPECT_DOUBLE_EQ(g.OriginX, c.originX);
        EXPECT_DOUBLE_EQ(g.SafeLeft, c.safeLeft);
        EXPECT_DOUBLE_EQ(g.SafeRight, c.safeRight);
        EXPECT_DOUBLE_EQ(g.PageOriginX, c.pageOriginX);
        EXPECT_DOUBLE_EQ(g.Width, c.width);
        EXPECT_DOUBLE_EQ(g.SafeBottom, 303 - (c.index == 0 ? 5 : 3));
    }
    // a double page shown as one page (the calendar's)
    edit = std::make_unique<TFBEdit>(&view);
    openBook(1, QStringLiteral("calendar"));
    edit->CurrentIndex = 4;
    const TFBPageGeometry g = edit->GetPageGeometry();
    EXPECT_EQ(g.Page, edit->DoublePages[4]->LeftPage.get());
    // The safe area ends at 300, within a single page width, instead of running across two pages
    // as in a middle spread.
    EXPECT_DOUBLE_EQ(g.SafeRight, 303 - 3);
    EXPECT_DOUBLE_EQ(g.PageOriginX, 3);
}

} // namespace
} // namespace albumen::test
