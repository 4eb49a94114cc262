/*
 * Tests double pages and their two single pages: numbering, geometry, captions, storage, undo,
 * stacking, thumbnails and rendering. The fixture supplies the editor, the view and a temporary
 * folder; a test opens a sample book, puts objects on its pages and compares what comes back after
 * saving, showing or drawing. Objects belong to a single page and get a layer when their double
 * page is shown, so checks on layers come after ShowOnImage or Navigate. Tests that cover several
 * layouts put a new editor in place for each book. Two tests measure CPU time to catch work that
 * grows with the square of the object count.
 */
#include "document/objects/ObjectHelpers.h"
#include "document/objects/PageTitles.h"
#include "document/pages/ReadingCaption.h"

#include <QGlyphRun>
#include <QProcess>
#include <QTextLayout>

#include <algorithm>
#include <iostream>

#include "BookFixture.h"
#include "PlaceholderKind.h"
#include "TestSupport.h"

namespace albumen::test {
namespace {

class Pages : public BookFixture {};

TEST_F(Pages, SinglePageTableAndPageNumbersPerLayout)
{
    // Rows are the layouts, columns the kinds in the order cover, first, middle, last. The loop
    // further down checks that the double pages of real books carry the value this table gives for
    // their layout.
    const std::uint8_t expected[4][4] = {{0, 0, 0, 0}, {2, 1, 0, 1}, {1, 1, 1, 1}, {2, 1, 1, 1}};
    for (int layout = 0; layout < 4; ++layout)
        for (int kind = 0; kind < 4; ++kind)
            EXPECT_EQ(TFBDoublePage::SinglePageOf(layout, kind), expected[layout][kind]);

    struct Case {
        int product;
        const char* style;
        int pages;
        std::vector<std::pair<int, int>> pageToDoublePage;
    };
    // In "classic" page 1 stands alone on double page 1, so 2 and 3 share the next one and page 20
    // falls on 20 / 2 + 1 = 11. "layflat" has no such extra double page, which puts 2 and 3 on
    // index 1 and 20 on 10. The calendar has one page per double page after its cover, and the
    // cards start with page 1 at index 0.
    const Case cases[] = {
        {0, "classic", 20, {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {19, 10}, {20, 11}}},
        {0, "layflat", 20, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {20, 10}}},
        {1, "calendar", 12, {{0, 0}, {1, 1}, {12, 12}}},
        {1, "cards", 10, {{1, 0}, {2, 1}, {10, 9}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        edit = std::make_unique<TFBEdit>(&view);
        openBook(c.product, QString::fromLatin1(c.style), c.pages);
        for (const auto& [page, index] : c.pageToDoublePage)
            EXPECT_EQ(edit->PageToDoublePage(page), index) << page;
        // every page number maps back to the double page that shows it
        for (int i = 0; i < edit->DoublePageCount(); ++i) {
            const TFBDoublePage& d = *edit->DoublePages[std::size_t(i)];
            if (d.Kind == dpCover)
                continue;
            EXPECT_EQ(edit->PageToDoublePage(d.GetPageNumber(false)), i) << i;
            EXPECT_EQ(d.SinglePage,
                TFBDoublePage::SinglePageOf(c.pages ? edit->BookFormat.ProjectLayout : 0, d.Kind));
        }
    }
}

TEST_F(Pages, GeometryOffsetsAndScreenToPage)
{
    ScopedPlaceholderKinds kinds;
    openBook(0, QStringLiteral("classic"), 24);
    TFBDoublePage& first = *edit->DoublePages[1];
    TFBDoublePage& middle = *edit->DoublePages[2];
    TFBDoublePage& last = *edit->DoublePages[13];
    // Two pages of 216 mm overlap by 6 mm at the fold: 426 mm in all, with the right page starting
    // at 216 - 6 = 210.
    EXPECT_FLOAT_EQ(middle.Width, 2 * 216 - 6);
    EXPECT_FLOAT_EQ(edit->DoublePages[0]->Width, 436);
    EXPECT_DOUBLE_EQ(middle.RightPage->GetOffsetX(), 210);
    EXPECT_DOUBLE_EQ(first.RightPage->GetOffsetX(), 210);
    // The offsets are worked out on each call, so the switch takes effect at once. It moves the
    // single content page of the first and last double pages to the other half; a middle one has
    // both halves filled and stays as it is.
    edit->RightToLeftBook = true;
    EXPECT_DOUBLE_EQ(first.RightPage->GetOffsetX(), 0) << "right to left mirrors the first";
    EXPECT_DOUBLE_EQ(last.LeftPage->GetOffsetX(), 210);
    EXPECT_DOUBLE_EQ(middle.RightPage->GetOffsetX(), 210);

    // a drop on the first double page lands on its content page, in fractional mm
    view.SetBitmapSize(first.GetWidthPixels(), first.GetHeightPixels());
    view.SetScale(1.5);
    double x = 0, y = 0;
    // Bitmap pixels are 72 to the inch, hence the factor 72 / 25.4 from millimetres.
    // BitmapToControl adds the scale of the view, and ScreenToPage has to undo both and then take
    // off the page's offset: 300.5 mm stays 300.5 at offset 0 and becomes 90.5 at offset 210.
    const QPointF at = view.BitmapToControl(QPointF(300.5 * 72 / 25.4, 100.25 * 72 / 25.4));
    first.ScreenToPage(at, view, x, y);
    EXPECT_NEAR(x, 300.5, 1e-9) << "right to left: the content page starts at the left";
    EXPECT_NEAR(y, 100.25, 1e-9);
    edit->RightToLeftBook = false;
    first.ScreenToPage(at, view, x, y);
    EXPECT_NEAR(x, 300.5 - 210, 1e-9);
}

TEST_F(Pages, StorageNumbersOptionsAndSignatures)
{
    openBook(0, QStringLiteral("classic"), 24);
    struct Case {
        int index;
        int left, right;
    };
    // The cover's sides are stored as -2 and -1, and both sides of the first double page as 1.
    // From there on index i holds 2 * (i - 1) and the number after it, so 5 gives 8 and 9, and the
    // last one, 13, gives 24 and 25.
    const Case cases[] = {{0, -2, -1}, {1, 1, 1}, {2, 2, 3}, {5, 8, 9}, {13, 24, 25}};
    for (const Case& c : cases) {
        EXPECT_EQ(
            edit->DoublePages[std::size_t(c.index)]->LeftPage->GetStoragePageNumber(), c.left);
        EXPECT_EQ(
            edit->DoublePages[std::size_t(c.index)]->RightPage->GetStoragePageNumber(), c.right);
    }
    // A page that belongs to no double page gets a number far outside those a book uses.
    TFBSinglePage stray(edit.get(), TFBSinglePage::SideLeft, nullptr);
    EXPECT_EQ(stray.GetStoragePageNumber(), -2147483647);
    // the style's [pageoptions]: cover "0;0;0;1;0" forbids template saving
    EXPECT_TRUE(edit->DoublePages[0]->GetPageOptions() & PageOption::poNoTemplateSaving);
    EXPECT_FALSE(edit->DoublePages[3]->GetPageOptions() & PageOption::poNoTemplateSaving);

    // template options: 8 and 16 together give no-template-saving without no-mirroring
    const QString data = temp.filePath(QStringLiteral("tmpl.data"));
    QFile f(data);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file holds the options as a signed number, so a value with the top bit set is written as
    // a negative one: -2147483648 + 24.
    f.write("[common]\noptions=-2147483624\n"); // 0x80000018
    f.close();
    TFBSinglePage& page = *edit->DoublePages[3]->LeftPage;
    page.ApplyTemplateOptions(temp.filePath(QStringLiteral("tmpl")));
    // The mask picks out the three options this file decides, so that others set on the page do
    // not matter.
    EXPECT_EQ(page.Options
            & (PageOption::poNoTemplateSaving | PageOption::poNoBackgroundMirroring
                | PageOption::poFixedCover),
        PageOption::poNoTemplateSaving | PageOption::poFixedCover);

    TFBDoublePage& d = *edit->DoublePages[4];
    // A double page without objects has an empty signature; the image added next gives it one of
    // 32 characters.
    d.UpdateLayoutSignature(false);
    EXPECT_TRUE(d.LayoutSignature.isEmpty());
    addImage(*d.RightPage, "10.000;20.000;30.000;40.000;0.000", false);
    d.UpdateLayoutSignature(false);
    EXPECT_EQ(d.LayoutSignature.size(), 32);
}

// Where a window of a right-to-left language reads the caption rather than sets it under the
// pages (the pre-order check), "Pages 8+9" must appear with 8 left of 9 beside the
// right-to-left words; the caption under the thumbnail keeps the order the pages stand in.
TEST_F(Pages, ReadingCaptionsKeepTheirNumbersInReadingOrder)
{
    openBook(0, QStringLiteral("classic"), 20);
    const auto reading
        = [this](int index) { return GetReadingCaption(*edit->DoublePages[std::size_t(index)]); };
    edit->RightToLeftBook = false;
    EXPECT_EQ(reading(5), QStringLiteral("Pages 8+9"));
    edit->RightToLeftBook = true;
    EXPECT_EQ(edit->DoublePages[5]->GetCaption(), QStringLiteral("9+8 Pages"));
    // U+2066 and U+2069 wrap the numbers in a left-to-right isolate. Without it the bidirectional
    // algorithm would set "8+9" as "9+8" next to right-to-left words.
    EXPECT_EQ(reading(5), QStringLiteral("Pages \u20668+9\u2069"));
    EXPECT_EQ(reading(11), QStringLiteral("Pages \u206620\u2069"));

    // As a right-to-left window draws it: the Hebrew word first (at the right), the pair in
    // reading order.
    const auto leftOf = [](QString caption, QChar first, QChar second) {
        caption.replace(
            QStringLiteral("Pages"), QStringLiteral("\u05E2\u05DE\u05D5\u05D3\u05D9\u05DD"));
        QTextLayout layout(caption, QFont());
        QTextOption option;
        option.setTextDirection(Qt::RightToLeft);
        layout.setTextOption(option);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        // A character without a glyph gives -1. The comparison below is then false whichever of
        // the two is missing, so a failed layout cannot pass as the right order.
        const auto x = [&](QChar c) {
            const QList<QGlyphRun> runs = layout.glyphRuns(int(caption.indexOf(c)), 1);
            return runs.isEmpty() || runs[0].positions().isEmpty() ? -1.0
                                                                   : runs[0].positions()[0].x();
        };
        return x(first) >= 0 && x(first) < x(second);
    };
    EXPECT_TRUE(leftOf(reading(5), u'8', u'9'));
    EXPECT_TRUE(leftOf(edit->DoublePages[5]->GetCaption(), u'9', u'8'))
        << "under the thumbnail page 9 stands left of page 8";
    edit->RightToLeftBook = false;
}

TEST_F(Pages, CaptionsLeftToRightAndRightToLeft)
{
    openBook(0, QStringLiteral("classic"), 20); // 12 double pages
    struct Case {
        int index;
        const char* ltr;
        const char* rtl;
    };
    const Case cases[] = {{0, "Cover", "Cover"}, {1, "Pages 1", "1 Pages"},
        {5, "Pages 8+9", "9+8 Pages"}, {11, "Pages 20", "20 Pages"}};
    for (const Case& c : cases) {
        edit->RightToLeftBook = false;
        EXPECT_EQ(
            edit->DoublePages[std::size_t(c.index)]->GetCaption(), QString::fromLatin1(c.ltr));
        edit->RightToLeftBook = true;
        EXPECT_EQ(
            edit->DoublePages[std::size_t(c.index)]->GetCaption(), QString::fromLatin1(c.rtl));
    }
    // A language with a word for one page ("TxtPage") uses it for a single page only.
    SetSinglePageTitle(QStringLiteral("Page"));
    const Case single[]
        = {{1, "Page 1", "1 Page"}, {5, "Pages 8+9", "9+8 Pages"}, {11, "Page 20", "20 Page"}};
    for (const Case& c : single) {
        edit->RightToLeftBook = false;
        EXPECT_EQ(
            edit->DoublePages[std::size_t(c.index)]->GetCaption(), QString::fromLatin1(c.ltr));
        edit->RightToLeftBook = true;
        EXPECT_EQ(
            edit->DoublePages[std::size_t(c.index)]->GetCaption(), QString::fromLatin1(c.rtl));
    }
    edit->RightToLeftBook = false;
    edit = std::make_unique<TFBEdit>(&view);
    openBook(0, QStringLiteral("layflat"), 20);
    EXPECT_EQ(edit->DoublePages[0]->GetCaption(), QStringLiteral("Title"));
    EXPECT_EQ(edit->DoublePages[3]->GetCaption(), QStringLiteral("Pages 6+7"));
    EXPECT_EQ(edit->DoublePages.back()->GetCaption(), QStringLiteral("Last page"));

    // the calendar names months from the project's cal_month, wrapping both ways
    edit = std::make_unique<TFBEdit>(&view);
    openBook(1, QStringLiteral("calendar"));
    EXPECT_EQ(edit->DoublePages[0]->GetCaption(), QStringLiteral("Calendar cover"));
    EXPECT_EQ(edit->DoublePages[1]->GetCaption(), QStringLiteral("January"));
    // The month is counted from zero, and double page i shows month (cal_month + i - 1) modulo 12.
    // With 3, double page 1 is April and double page 12 is 14 modulo 12 = 2, March. With -5 the
    // first is 7, August; the % of C++ would give -5, which is no month.
    edit->Options.SetValue(QStringLiteral("cal_month"), 3);
    EXPECT_EQ(edit->DoublePages[1]->GetCaption(), QStringLiteral("April"));
    EXPECT_EQ(edit->DoublePages[12]->GetCaption(), QStringLiteral("March"));
    edit->Options.SetValue(QStringLiteral("cal_month"), -5);
    EXPECT_EQ(edit->DoublePages[1]->GetCaption(), QStringLiteral("August")) << "floored modulo";
    // The caption types are set by hand on a double page that was not made for them; the test asks
    // for no exception and leaves the text open.
    for (int type : {6, 7, 8})
        EXPECT_NO_THROW({
            edit->DoublePages[2]->CaptionType = std::uint8_t(type);
            edit->DoublePages[2]->GetCaption();
        });
    edit = std::make_unique<TFBEdit>(&view);
    openBook(1, QStringLiteral("cards"));
    EXPECT_EQ(edit->DoublePages[0]->GetCaption(), QStringLiteral("Sheet")) << "caption type 8";
}

TEST_F(Pages, ProjectDescriptionRoundTripOfATwelveDoublePageBook)
{
    openBook(0, QStringLiteral("classic"), 20);
    ASSERT_EQ(edit->DoublePageCount(), 12);
    for (int i = 0; i < 12; ++i) {
        TFBDoublePage& d = *edit->DoublePages[std::size_t(i)];
        // The first double page has its content on the right side, so the object goes there; the
        // others take it on the left.
        TFBSinglePage& content = d.Kind == dpFirst ? *d.RightPage : *d.LeftPage;
        TFBObjectIni* k
            = addImage(content, QByteArray::number(20 + i) + ".500;30.000;40.000;50.000;5.000");
        // The umlaut and the "=" and "|" in the values are there to show that the file's encoding
        // and separators leave them intact.
        k->SetValue("source", QStringLiteral("/photos/\u00C4rger %1.jpg").arg(i).toUtf8());
        k->SetValue("options", "a=1|b=2");
    }
    ini::IniFile written;
    for (const auto& d : edit->DoublePages)
        d->SaveToProject(written);
    const QString path = temp.filePath(QStringLiteral("project.dat"));
    ASSERT_TRUE(written.save(path));

    // The second editor is prepared by hand: it needs its library paths, format and style in place
    // before double pages can be read into it.
    TFBEdit other(&view);
    other.ProductCode = 0;
    other.Format = 1;
    other.StyleName = QStringLiteral("classic");
    other.RegisterLibraryPaths();
    other.ReadBookFormat();
    int pages = 0;
    other.LoadStyle(other.StyleName, pages);
    ini::IniFile read;
    ASSERT_EQ(read.load(path), ini::IniLoadResult::Loaded);
    for (int i = 0; i < 12; ++i) {
        auto d = std::make_unique<TFBDoublePage>(&other);
        d->Kind = edit->DoublePages[std::size_t(i)]->Kind;
        other.DoublePages.push_back(std::move(d));
        other.DoublePages.back()->LoadFromProject(read);
    }
    ini::IniFile again;
    for (const auto& d : other.DoublePages)
        d->SaveToProject(again);
    // Saving what was read must give the same text again, so a value that is lost, reordered or
    // reformatted on the way shows up here.
    EXPECT_EQ(again.serialize(), written.serialize());
    EXPECT_EQ(other.DoublePages[5]->LeftPage->Objects.size(), 1u);
    // The case of the umlaut differs as well, so folding only the ASCII letters would miss this
    // match.
    EXPECT_TRUE(
        other.DoublePages[5]->LeftPage->UsesImage(QStringLiteral("/PHOTOS/\u00E4RGER 5.JPG")));
    other.DoublePages.clear();
}

TEST_F(Pages, LoadObjectsTakesItsOwnPrefixOnly)
{
    openBook(0, QStringLiteral("classic"), 24);
    ini::IniFile file;
    // The template ends at the first ";", so the "x" behind it must not turn up in page.Template.
    file.setText(
        QStringLiteral("pages"), QStringLiteral("3"), QStringLiteral("{background}\\white;x"));
    file.setText(
        QStringLiteral("1;img;aa1"), QStringLiteral("position"), QStringLiteral("1;2;3;4;0"));
    // This section begins with the same digit as those of page 1 but belongs to page 10. It is
    // left out only if the prefix is compared together with the ";" that ends it.
    file.setText(
        QStringLiteral("10;img;aa2"), QStringLiteral("position"), QStringLiteral("1;2;3;4;0"));
    file.setText(QStringLiteral("1;txt;aa3"), QStringLiteral("index"), QStringLiteral("7"));
    TFBSinglePage& page = *edit->DoublePages[1]->RightPage;
    page.Clear(TFBSinglePage::DeleteObjectFiles);
    page.LoadObjects(file, QStringLiteral("1"));
    ASSERT_EQ(page.Objects.size(), 2u);
    EXPECT_EQ(page.Objects[0]->Id, QStringLiteral("aa1"));
    EXPECT_EQ(page.Objects[0]->GetValue("index"), QByteArray("2")) << "no index: 2";
    EXPECT_EQ(page.Objects[1]->GetValue("index"), QByteArray("7"));
    EXPECT_EQ(page.Template, QStringLiteral("{background}\\white"));
}

TEST_F(Pages, UndoRecordsKeepObjectsAndFiles)
{
    openBook(0, QStringLiteral("classic"), 24);
    TFBDoublePage& d = *edit->DoublePages[3];
    TFBObjectIni* a = addImage(*d.LeftPage, "50.000;60.000;40.000;30.000;0.000");
    TFBObjectIni* b = addImage(*d.RightPage, "70.000;60.000;40.000;30.000;0.000");
    // Clear destroys the objects, so the ids are copied now and the pointers a and b must not be
    // used after it.
    const QString idA = a->Id, idB = b->Id;
    d.LeftPage->Template = QStringLiteral("{background}\\white");
    const QString folder = temp.filePath(QStringLiteral("undo"));
    ini::IniFile record;
    d.SaveToUndo(record, folder);
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath(idA + QStringLiteral(".image"))));
    // Clear removes the objects' files from the home folder as well, so the files found there
    // after LoadFromUndo can only have come from the undo folder.
    d.Clear();
    EXPECT_FALSE(QFile::exists(QDir(home()).filePath(idA + QStringLiteral(".image"))));
    d.LoadFromUndo(record, folder);
    ASSERT_EQ(d.LeftPage->Objects.size(), 1u);
    ASSERT_EQ(d.RightPage->Objects.size(), 1u);
    EXPECT_EQ(d.LeftPage->Objects[0]->Id, idA);
    EXPECT_EQ(d.RightPage->Objects[0]->Id, idB);
    EXPECT_TRUE(QFile::exists(QDir(home()).filePath(idB + QStringLiteral(".image"))));
    EXPECT_FALSE(d.LeftPage->Objects[0]->Warnings.Contains(wlIntegrity));
    EXPECT_EQ(d.LeftPage->Template, QStringLiteral("{background}\\white"));
}

TEST_F(Pages, RedistributeAcrossTheFold)
{
    openBook(0, QStringLiteral("classic"), 24);
    edit->CurrentIndex = 2;
    TFBDoublePage& d = *edit->DoublePages[2]; // 426 mm wide, the right page at 210
    view.SetBitmapSize(d.GetWidthPixels(), d.GetHeightPixels());
    // The first number of a position is the object's centre, and the side is chosen by where it
    // falls against the middle, 426 / 2 = 213. 250 lies beyond it and becomes 250 - 210 = 40 on
    // the right page. 210 + 3 = 213 lies just on it and 210 + 2 = 212 before it, so both go left,
    // while 210 + 100 = 310 stays.
    TFBObjectIni* across = addImage(*d.LeftPage, "250.000;50.000;20.000;20.000;0.000", false);
    TFBObjectIni* atFold = addImage(*d.RightPage, "3.000;50.000;20.000;20.000;0.000", false);
    TFBObjectIni* inBleed = addImage(*d.RightPage, "2.000;80.000;20.000;20.000;0.000", false);
    TFBObjectIni* stays = addImage(*d.RightPage, "100.000;50.000;20.000;20.000;0.000", false);
    d.ShowOnImage(edit.get(), view, dmWorkspace);
    d.RedistributeObjects();
    EXPECT_EQ(across->Page, d.RightPage.get());
    EXPECT_DOUBLE_EQ(across->Layer->X(), 40);
    EXPECT_EQ(atFold->Page, d.LeftPage.get()) << "the centre on the middle goes left";
    EXPECT_DOUBLE_EQ(atFold->Layer->X(), 213);
    EXPECT_EQ(inBleed->Page, d.LeftPage.get());
    EXPECT_DOUBLE_EQ(inBleed->Layer->X(), 212) << "offset + x, not offset - |x|";
    EXPECT_EQ(stays->Page, d.RightPage.get());
    // The new place is in the stored value as well as on the layer, although nothing here saves
    // the layer.
    EXPECT_EQ(across->GetValue("position"), QByteArray("40.000;50.000;20.000;20.000;0.000"));
}

TEST_F(Pages, ThumbnailsAreSmallBitmapsWithTheStipple)
{
    ScopedPlaceholderKinds kinds;
    openBook(0, QStringLiteral("classic"), 24);
    TFBDoublePage& first = *edit->DoublePages[1];
    TFBDoublePage& middle = *edit->DoublePages[2];
    addImage(*middle.LeftPage, "100.000;150.000;120.000;200.000;0.000");
    const Bitmap32& thumb = first.GetThumbnail(true);
    ASSERT_FALSE(thumb.empty());
    // The limits keep the shape of the double page: 426 x 303 mm drawn 100 pixels wide is 71
    // pixels high.
    EXPECT_LE(thumb.width(), 100);
    EXPECT_LE(thumb.height(), 71);
    // the stipple on the empty left half: the pattern's colours alternate along a row
    const int y = thumb.height() / 2;
    bool alternates = false;
    for (int x = 2; x < thumb.width() / 2 - 2; ++x)
        alternates |= thumb.pixel(x, y) != thumb.pixel(x + 1, y);
    EXPECT_TRUE(alternates);
    bool plainRight = true;
    for (int x = thumb.width() / 2 + 2; x < thumb.width() - 3; ++x)
        plainRight &= thumb.pixel(x, y) == thumb.pixel(x + 1, y);
    EXPECT_TRUE(plainRight);

    middle.GetThumbnail(true);
    ini::IniFile file;
    // The index passed in names the thumbnail file, 2.bmp in the home folder. Another program then
    // reads it, so the format is not judged by the code that wrote it.
    middle.SaveToProject(file, 2);
    const QString bmp = QDir(home()).filePath(QStringLiteral("2.bmp"));
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
            QStringLiteral("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                           "print(im.format, im.size[0], im.size[1])"),
            bmp});
    ASSERT_TRUE(python.waitForFinished(20000));
    const QString out = QString::fromLatin1(python.readAllStandardOutput()).trimmed();
    if (python.exitCode() != 0)
        GTEST_SKIP() << "python3 with PIL is needed to check the bitmap: "
                     << python.readAllStandardError().toStdString();
    const QStringList parts = out.split(u' ');
    ASSERT_EQ(parts.size(), 3) << out.toStdString();
    EXPECT_EQ(parts[0], QStringLiteral("BMP"));
    EXPECT_LE(parts[1].toInt(), 100);
    EXPECT_LE(parts[2].toInt(), 71);
    // a fresh double page object of the same index takes the cached file
    TFBDoublePage& again = *edit->DoublePages[2];
    // With the bitmap in memory dropped and no redraw asked for, the width has to come from the
    // saved file.
    again.Thumbnail = Bitmap32();
    EXPECT_EQ(again.GetThumbnail(false).width(), parts[1].toInt());
}

TEST_F(Pages, AThumbnailOfTheShownDoublePageDrawsTheWorkspacePictures)
{
    openBook(0, QStringLiteral("classic"), 24);
    TFBDoublePage& middle = *edit->DoublePages[2];
    TFBObjectIni* photo = addImage(*middle.LeftPage, "100.000;150.000;120.000;200.000;0.000");
    edit->Navigate(2, false);
    ASSERT_NE(photo->Layer, nullptr);
    // the workspace has its pictures: the thumbnail must not need the files again (a cache
    // file read per photo was most of a thumbnail's time)
    for (const QString& extension : {QStringLiteral(".image"), QStringLiteral(".cac")})
        ASSERT_TRUE(QFile::remove(QDir(home()).filePath(photo->Id + extension)))
            << extension.toStdString();
    const Bitmap32& thumb = middle.GetThumbnail(true);
    ASSERT_FALSE(thumb.empty());
    // Turns the photo's centre at 100;150 mm into thumbnail pixels by its share of the width and
    // height, about 23;35 in a thumbnail of 100 x 71. The pixel there must be the photo's grey,
    // 0x80, within a small margin for scaling.
    const Color32 centre = thumb.pixel(
        int(100 / middle.Width * thumb.width()), int(150 / middle.Height * thumb.height()));
    for (const int channel : {redOf(centre), greenOf(centre), blueOf(centre)})
        EXPECT_NEAR(channel, 0x80, 6) << std::hex << centre;
}

// The place of each object of a page among the others, bottom first, by the ids' order of
// creation ("0" is the first object added).
std::vector<int> objectOrder(const std::vector<TFBObjectIni*>& objects, LayerCollection& layers)
{
    // Pairs each object's layer index with its number and sorts by the index. Layers at 5, 3 and 4
    // for the objects 0, 1 and 2 give {1, 2, 0}.
    std::vector<std::pair<int, int>> placed;
    for (int i = 0; i < int(objects.size()); ++i)
        placed.emplace_back(layers.IndexOf(objects[size_t(i)]->Layer), i);
    std::sort(placed.begin(), placed.end());
    std::vector<int> order;
    for (const auto& [at, object] : placed)
        order.push_back(object);
    return order;
}

TEST_F(Pages, ObjectsStackAsTheirStoredIndexesSayWithTiesAsEver)
{
    openBook(0, QStringLiteral("classic"), 24);
    TFBDoublePage& d = *edit->DoublePages[2];
    view.SetBitmapSize(d.GetWidthPixels(), d.GetHeightPixels());
    // Ties, gaps, a missing index and ones far beyond the page's objects: books written by
    // hand and templates have them all, and each book must stack as it always did.
    const char* indexes[] = {"5", "2", "2", nullptr, "9", "3", "2", "0", "400", "-3", "2"};
    std::vector<TFBObjectIni*> objects;
    for (const char* index : indexes) {
        TFBObjectIni* k = addImage(*d.LeftPage, "50.000;60.000;40.000;30.000;0.000", false);
        if (index)
            k->SetValue("index", index);
        else
            k->DeleteKey("index");
        objects.push_back(k);
    }
    d.ShowOnImage(edit.get(), view, dmWorkspace);
    // Sorted by index this is -3, 0, the four 2s, 3, 5, 9, the object without an index, and 400.
    // Among equals the one added later lies lower: 10, 6, 2, 1. A stable sort by index would turn
    // that group round, and the stack of existing books with it.
    EXPECT_EQ(
        objectOrder(objects, view.Layers()), (std::vector<int>{9, 7, 10, 6, 2, 1, 5, 0, 4, 3, 8}));
    // the stack the view shows is the one saved
    for (TFBObjectIni* k : objects)
        k->Layer->SaveToIni();
    // Showing the page again after the layers have saved themselves must give the same stack; a
    // second pass that turned ties round again would fail here.
    d.ShowOnImage(edit.get(), view, dmWorkspace);
    EXPECT_EQ(
        objectOrder(objects, view.Layers()), (std::vector<int>{9, 7, 10, 6, 2, 1, 5, 0, 4, 3, 8}));
}

TEST_F(Pages, APageOfManyObjectsOpensInTimeLinearInTheirNumber)
{
    openBook(0, QStringLiteral("classic"), 24);
    // The CPU time of showing a page of `count` objects (and making its thumbnail).
    const auto showing = [&](TFBDoublePage& d, int count) {
        view.SetBitmapSize(d.GetWidthPixels(), d.GetHeightPixels());
        for (int i = 0; i < count; ++i) {
            // ids of their own, as a book's objects have them (fresh ones are checked against
            // every object there is)
            TFBObjectIni* k = d.LeftPage->Append(std::make_unique<TFBObjectIni>(
                edit.get(), QStringLiteral("o%1").arg(i), otImage, -1, d.LeftPage.get()));
            k->SetValue("position", "50.000;60.000;4.000;3.000;0.000");
            // Mixes the order and makes ties and gaps: objects 0 to 4 get 0, 5, 6, 1 and 8, and
            // object 12 gets 6 like object 2. Indexes that only rise would not put the ordering to
            // work.
            k->SetValue("index", QByteArray::number(i % 3 == 0 ? i / 2 : i + 4));
        }
        const double start = userSeconds();
        d.ShowOnImage(edit.get(), view, dmWorkspace);
        d.GetThumbnail(true);
        return userSeconds() - start;
    };
    // Placing each object among the others in turn walked all of them once per object (a
    // book of 100,000 took minutes to open), and the page and its thumbnail each did it. Put
    // in order once per page, four times the objects take about four times as long, where
    // the walk took sixteen. The two pages are weighed against each other, not against a
    // clock: a busy or sanitized build is slower for both alike.
    constexpr int count = 40000;
    // The smaller page is shown first and the larger one last, since the count of layers at the
    // end looks at what the view holds then.
    const double quarter = showing(*edit->DoublePages[4], count / 4);
    const double whole = showing(*edit->DoublePages[2], count);
    std::cout << "showing " << count / 4 << " and " << count << " objects took " << quarter
              << " and " << whole << " s of user time\n";
    // The bound of eight lies between the four of linear work and the sixteen of quadratic work.
    // The half second added keeps a very short first run from making the limit too tight.
    EXPECT_LT(whole, 8 * quarter + 0.5)
        << "CPU seconds for " << count << " objects against " << count / 4;
    // Layers left over from the smaller page would bring this to 50,000, so the count also shows
    // that the view was emptied in between.
    int objectsShown = 0;
    for (int i = 0; i < view.Layers().Count(); ++i)
        objectsShown += dynamic_cast<TFBLayoutObject*>(view.Layers().Items(i)) != nullptr;
    EXPECT_EQ(objectsShown, count);
}

TEST_F(Pages, ObjectsWhoseIdsAreNotValidGetFreshOnesInTimeLinearInTheirNumber)
{
    openBook(0, QStringLiteral("classic"), 24);
    TFBSinglePage& page = *edit->DoublePages[2]->LeftPage;
    // The one valid id in the test: it has to survive all the fresh ones made after it and still
    // be found, whatever the case of the letters.
    TFBObjectIni* kept = page.Append(
        std::make_unique<TFBObjectIni>(edit.get(), QStringLiteral("kept"), otImage, -1, &page));
    // A book whose ids all have a dot in them: each object gets a fresh id as it is read.
    // Each fresh id was checked against every object read before it (a book of 100,000 took
    // one or two minutes to open); checked as it goes, a slow run stops at the bound.
    constexpr int count = 100000;
    const double start = userSeconds();
    for (int i = 0; i < count; ++i) {
        page.Append(std::make_unique<TFBObjectIni>(
            edit.get(), QStringLiteral("photo.%1").arg(i), otImage, -1, &page));
        if (i % 5000 == 4999) {
            ASSERT_LT(userSeconds() - start, 10.0) << "CPU seconds for " << i + 1 << " objects";
        }
    }
    std::cout << count << " fresh ids took " << userSeconds() - start << " s of user time\n";
    QSet<QString> ids;
    for (const auto& keys : page.Objects) {
        EXPECT_TRUE(IsValidObjectId(keys->Id)) << keys->Id.toStdString();
        // Ids count as equal when they differ in case alone, so they are folded before going into
        // the set; the size then includes the object "kept".
        ids.insert(keys->Id.toCaseFolded());
    }
    EXPECT_EQ(ids.size(), count + 1) << "every id of its own, ignoring case";
    EXPECT_EQ(kept->Id, QStringLiteral("kept"));
    EXPECT_EQ(edit->FindObjectById(QStringLiteral("KEPT")), kept);
}

TEST_F(Pages, RenderToJpegOpensInIdentify)
{
    openBook(0, QStringLiteral("classic"), 24);
    TFBDoublePage& d = *edit->DoublePages[2];
    addImage(*d.LeftPage, "100.000;150.000;120.000;200.000;0.000");
    // The file is left to the caller, who gets its name, or an empty one on failure, and has to
    // remove it.
    const QString name = d.RenderToJpeg(1200, 85);
    ASSERT_FALSE(name.isEmpty());
    QProcess identify;
    // The format string prints type, width, height and horizontal resolution. The unit is set to
    // inches so that the last number can be compared with 72.
    identify.start(QStringLiteral("identify"),
        {QStringLiteral("-units"), QStringLiteral("PixelsPerInch"), QStringLiteral("-format"),
            QStringLiteral("%m %w %h %x"), name});
    if (!identify.waitForFinished(20000) || identify.exitCode() != 0)
        GTEST_SKIP() << "ImageMagick's identify is needed";
    const QString out = QString::fromLatin1(identify.readAllStandardOutput()).trimmed();
    // 426 x 303 mm (1208 x 859 layout pixels) at 1200 px: 853 px high, 72 dpi
    EXPECT_EQ(out, QStringLiteral("JPEG 1200 853 72")) << out.toStdString();
    QFile::remove(name);
}

// A double page of each sample layout, kept for a look in
// build/tests/document/shots/Pages.ScreenshotsOfEachLayout/.
TEST_F(Pages, ScreenshotsOfEachLayout)
{
    const QString shots = OwnTestFolder(QStringLiteral("shots"));
    struct Case {
        int product;
        const char* style;
        int index;
    };
    const Case cases[]
        = {{0, "classic", 2}, {0, "layflat", 0}, {1, "calendar", 3}, {1, "cards", 1}};
    ScopedPlaceholderKinds kinds;
    for (const Case& c : cases) {
        edit = std::make_unique<TFBEdit>(&view);
        openBook(c.product, QString::fromLatin1(c.style));
        TFBDoublePage& d = *edit->DoublePages[std::size_t(c.index)];
        // A first double page that has two halves carries its content on the right one; in the
        // other cases the left page takes it.
        TFBSinglePage& content
            = d.Kind == dpFirst && d.SinglePage == 0 ? *d.RightPage : *d.LeftPage;
        addImage(content, "60.000;80.000;80.000;60.000;-8.000");
        TFBObjectIni* text = content.Append(
            std::make_unique<TFBObjectIni>(edit.get(), QString(), otText, 3, &content));
        text->SetValue("position", "150.000;170.000;100.000;40.000;0.000");
        const QString name = d.RenderToJpeg(800, 90);
        ASSERT_FALSE(name.isEmpty()) << c.style;
        const QString target
            = QStringLiteral("%1/layout_%2.jpg").arg(shots, QString::fromLatin1(c.style));
        // Neither rename nor copy replaces an existing file in Qt, so the folder must not already
        // hold a picture of that name.
        EXPECT_TRUE(QFile::rename(name, target) || QFile::copy(name, target));
    }
}

} // namespace
} // namespace albumen::test
