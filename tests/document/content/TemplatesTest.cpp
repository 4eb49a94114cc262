/*
 * Checks how templates change the pages of a photo book and how pages are written out as
 * templates. The tests open a book, pick a double page, apply a background, layout or cover to it
 * and then read the resulting keys, object order, layers and files in the book's folder.
 * Descriptions come from the library or are written to the temporary folder first. The round trip
 * saves pages under each template code in its table and applies the saved files to other pages, so
 * its later steps depend on the files of the earlier ones. The last test parses item strings and
 * needs no book.
 */
#include "document/content/FBTemplates.h"
#include "document/objects/FBBackgroundObject.h"
#include "foundation/ui/ZTCommonUtilities.h"

#include "BookFixture.h"

#include <QProcess>

namespace albumen::test {
namespace {

// The fixture adds writers for input files and compact views of a page to the shared book fixture.
// A test that needs a book calls openBook itself, after SetUp has run, and then works on the
// objects that edit holds.
class Templates : public BookFixture {
protected:
    void SetUp() override
    {
        // The base class prepares its state first. The flag is then set before a test body can
        // call openBook, so it is in force for the books opened there.
        BookFixture::SetUp();
        withTemplates = true;
    }

    // A photo of the size in the temporary folder.
    QString photo(const QString& name, int width, int height)
    {
        Bitmap32 pixels(width, height);
        // The colour is opaque, with red 0x30, green 0x60 and blue 0xC0. The test of refused
        // pictures compares the shown centre with these red and blue values, so both places have
        // to change together.
        pixels.clear(0xFF3060C0u);
        const QString file = temp.filePath(name);
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(encodeJpeg(pixels, 80));
        return file;
    }

    // "kind code:index" of each object of a page.
    static QStringList objects(const TFBSinglePage& page)
    {
        QStringList list;
        for (const auto& o : page.Objects)
            list << o->KindCode() + u':' + QString::fromLatin1(o->GetValue("index"));
        return list;
    }

    // Kinds come in the page's own object order, so comparisons check the order as well as the
    // content. A page without objects gives an empty string, which the table of book styles uses
    // for a blank side.
    static QString kinds(const TFBSinglePage& page)
    {
        QStringList list;
        for (const auto& o : page.Objects)
            list << o->KindCode();
        return list.join(u' ');
    }

    // A template description in the temporary folder; the name without extension.
    QString writeTemplate(const QString& name, const QByteArray& text)
    {
        // The returned base has no ".data", because the assigning functions take a template by
        // that base. The local QFile is closed when the function returns, so the text is on disk
        // before a caller applies the template.
        const QString base = temp.filePath(name);
        QFile f(base + QStringLiteral(".data"));
        f.open(QIODevice::WriteOnly);
        f.write(text);
        return base;
    }

    // Side 0 is the left page and side 1 the right one. The reference points into the current
    // edit, so it must not be kept when a test replaces edit with a new object.
    TFBSinglePage& page(int doublePage, int side)
    {
        return *edit->DoublePages[std::size_t(doublePage)]->Page(side);
    }
};

TEST_F(Templates, NewBooksOfEachStyleGetTheirTemplatesObjects)
{
    // The left and right fields hold the expected result of kinds(), with an empty string for a
    // page that has no objects.
    struct Case {
        int product;
        const char* style;
        int doublePage;
        const char* left;
        const char* right;
    };
    const Case cases[] = {
        {0, "classic", 0, "bgd", ""}, // the cover: its template has no layout
        {0, "classic", 1, "", "bgd img"},
        {0, "classic", 2, "bgd img img", "bgd img img"},
        {0, "classic", 13, "bgd img", ""},
        {0, "layflat", 0, "bgd img", ""},
        {0, "layflat", 1, "bgd img img", "bgd img img"},
        {1, "calendar", 0, "bgd", ""},
        {1, "calendar", 1, "bgd img cal", ""},
        {1, "calendar", 12, "bgd img cal", ""},
        {1, "cards", 0, "bgd img", ""},
        {1, "cards", 4, "bgd img", ""},
    };
    QString opened;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.style) + " " + std::to_string(c.doublePage));
        // A book is opened when the style differs from the row before. Rows of one style stand
        // together so that they share one opened book, and each change of style begins with a
        // fresh TFBEdit.
        if (opened != QLatin1String(c.style)) {
            edit = std::make_unique<TFBEdit>(&view);
            openBook(c.product, QString::fromLatin1(c.style));
            opened = QString::fromLatin1(c.style);
        }
        // The check has to end the test here, since page() indexes the double pages without
        // testing the range.
        ASSERT_LT(c.doublePage, edit->DoublePageCount());
        EXPECT_EQ(kinds(page(c.doublePage, 0)).toStdString(), c.left);
        EXPECT_EQ(kinds(page(c.doublePage, 1)).toStdString(), c.right);
        // every object of a double page has a number of its own
        QStringList indexes;
        // Numbers are gathered from both sides before comparing, because they must be unique over
        // the double page. The set drops duplicates, so a number used twice makes it smaller than
        // the list.
        for (int side = 0; side < 2; ++side)
            for (const auto& o : page(c.doublePage, side).Objects)
                indexes << QString::fromLatin1(o->GetValue("index"));
        EXPECT_EQ(indexes.size(), QSet<QString>(indexes.begin(), indexes.end()).size())
            << indexes.join(u',').toStdString();
    }
    // a middle double page: the right background holds 1, the layouts count on from 2
    edit = std::make_unique<TFBEdit>(&view);
    openBook(0, QStringLiteral("classic"), 24);
    EXPECT_EQ(objects(page(2, 0)), QStringList({"bgd:0", "img:2", "img:3"}));
    EXPECT_EQ(objects(page(2, 1)), QStringList({"bgd:1", "img:4", "img:5"}));
    // The background's key names the template without its extension, while CoverTemplate keeps
    // ".data" at the end.
    EXPECT_EQ(page(0, 0).Objects.front()->GetValue("data"), "{cover}\\cover_blue");
    EXPECT_EQ(edit->CoverTemplate, QStringLiteral("{cover}\\cover_blue.data"));
}

TEST_F(Templates, BackgroundItemsAndTheirKeys)
{
    openBook(0, QStringLiteral("classic"), 24);
    // The double page is made the shown one because the layer of its background is examined
    // further down, and objects of a shown page get their layers at once.
    edit->Navigate(2, false);
    TFBSinglePage& left = page(2, 0);
    TFBSinglePage& right = page(2, 1);

    // an item without a kind, whose description names none: a library picture
    ASSERT_TRUE(AssignBackground(left, QStringLiteral("{background}\\sky"), true));
    TFBObjectIni* keys = left.Objects.front().get();
    EXPECT_EQ(keys->GetValue("type"), "lib");
    EXPECT_EQ(keys->GetValue("data"), "{background}\\sky");
    EXPECT_EQ(keys->GetValue("split"), "0");
    EXPECT_EQ(keys->GetValue("double"), "0");
    // The position is centre x, centre y, width, height and angle. For a page of 216 by 303 the
    // centre is 108 and 151.5, so the background covers the page exactly.
    EXPECT_EQ(keys->GetValue("position"), "108.000;151.500;216.000;303.000;0.000");

    // spread over both pages: the halves say which side they are
    ASSERT_TRUE(AssignBackground(left, QStringLiteral("{background}\\sky|lib"), false));
    // The last argument is true for a background of one page and false for a half of a spread. The
    // split key then reads 0 for a whole picture, 1 for the left half and 3 for the right half.
    ASSERT_TRUE(AssignBackground(right, QStringLiteral("{background}\\sky|lib"), false));
    EXPECT_EQ(left.Objects.front()->GetValue("split"), "1");
    EXPECT_EQ(right.Objects.front()->GetValue("split"), "3");
    EXPECT_EQ(right.Objects.front()->GetValue("double"), "1");

    // a photo: cut to the page into the background's cache, with its clip
    const QString wide = photo(QStringLiteral("wide|1.jpg"), 400, 100);
    ASSERT_TRUE(AssignBackground(left, wide + QStringLiteral("|image"), true));
    // The object is fetched from the page again after the assignment instead of relying on the
    // earlier pointer.
    keys = left.Objects.front().get();
    EXPECT_EQ(keys->GetValue("type"), "image");
    EXPECT_EQ(keys->GetValueUtf8("source"), wide);
    // The book refers to its own copy by the object's Id. Two files share that name: ".cac" with
    // the picture cut to the page and ".image" with the copy of the source.
    EXPECT_EQ(keys->GetValueUtf8("data"), QStringLiteral("{home}\\") + keys->Id);
    EXPECT_FALSE(keys->GetValue("clip").isEmpty());
    EXPECT_TRUE(QFileInfo::exists(QDir(home()).filePath(keys->Id + QStringLiteral(".cac"))));
    EXPECT_TRUE(QFileInfo::exists(QDir(home()).filePath(keys->Id + QStringLiteral(".image"))));
    auto* layer = dynamic_cast<TFBBackgroundObject*>(keys->Layer);
    ASSERT_NE(layer, nullptr);
    auto* picture = dynamic_cast<TFBBackgroundRendererBmp*>(layer->Renderer());
    ASSERT_NE(picture, nullptr);
    // The cut picture has the page's size in pixels, not the 400 by 100 of the photo.
    EXPECT_EQ(picture->Picture().width(), left.GetWidthPixels());
    EXPECT_EQ(picture->Picture().height(), left.GetHeightPixels());
}

// A damaged photo made a page's background becomes it and says so: the page shows that its
// picture cannot be shown and the pre-order check lists it, where the page showed nothing
// without a word (an empty picture passed for one) and only the order failed. A book without
// the cached picture (another version's) makes it from the book's copy, or says it cannot.
TEST_F(Templates, ABackgroundWhosePictureCannotBeShownSaysSo)
{
    openBook(0, QStringLiteral("classic"), 24);
    edit->Navigate(2, false);
    TFBSinglePage& left = page(2, 0);
    const QString whole = photo(QStringLiteral("whole.jpg"), 600, 800);
    QFile cut(temp.filePath(QStringLiteral("cut.jpg")));
    {
        QFile in(whole);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly) && cut.open(QIODevice::WriteOnly));
        const QByteArray bytes = in.readAll();
        // Half of the bytes leaves a file that begins as a proper JPEG but breaks off within its
        // data. Such a file is accepted as a background, unlike the text behind a JPEG marker in
        // the next test, which is turned down.
        cut.write(bytes.left(bytes.size() / 2));
        // Closing writes out what is still buffered, so the assignment below reads the complete
        // half. The object lives outside the block because its file name is needed later.
        cut.close();
    }
    ASSERT_TRUE(AssignBackground(left, cut.fileName() + QStringLiteral("|image"), true));
    TFBObjectIni* keys = left.Objects.front().get();
    EXPECT_EQ(keys->GetValue("type"), "image");
    EXPECT_TRUE(keys->Warnings.Contains(wlIntegrity));
    auto* layer = dynamic_cast<TFBBackgroundObject*>(keys->Layer);
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(layer->PictureRefused());

    // the same book without its cached pictures: a whole picture is made again and shown
    ASSERT_TRUE(AssignBackground(left, whole + QStringLiteral("|image"), true));
    keys = left.Objects.front().get();
    EXPECT_FALSE(keys->Warnings.Contains(wlIntegrity));
    // With the cached picture gone and the ".image" copy still there, the load below has to make
    // the picture from that copy.
    ASSERT_TRUE(QFile::remove(QDir(home()).filePath(keys->Id + QStringLiteral(".cac"))));
    layer = dynamic_cast<TFBBackgroundObject*>(keys->Layer);
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(layer->LoadFromIni(QString()));
    EXPECT_FALSE(layer->PictureRefused());
    // The renderer is asked for after the reload, so the picture examined is the one that was made
    // again. It is checked for being empty before a pixel is read from it.
    auto* picture = dynamic_cast<TFBBackgroundRendererBmp*>(layer->Renderer());
    ASSERT_NE(picture, nullptr);
    ASSERT_FALSE(picture->Picture().empty());
    const Color32 centre
        = picture->Picture().pixel(picture->Picture().width() / 2, picture->Picture().height() / 2);
    // JPEG does not keep colours exactly, so a distance below 8 is allowed. Red is expected at
    // 0x30, which is 48, and values from 41 to 55 pass; blue is compared with 0xC0 in the same
    // way.
    EXPECT_LT(std::abs(int((centre >> 16) & 0xFF) - 0x30), 8) << std::hex << centre;
    EXPECT_LT(std::abs(int(centre & 0xFF) - 0xC0), 8) << std::hex << centre;
    EXPECT_FALSE(keys->Warnings.Contains(wlIntegrity));

    // ... and a copy that is damaged is said
    {
        QFile copy(QDir(home()).filePath(keys->Id + QStringLiteral(".image")));
        ASSERT_TRUE(copy.open(QIODevice::ReadWrite));
        ASSERT_TRUE(copy.resize(copy.size() / 2));
    }
    // The cached picture has to go again, or the load could show it without reading the copy that
    // was just halved.
    QFile::remove(QDir(home()).filePath(keys->Id + QStringLiteral(".cac")));
    EXPECT_FALSE(layer->LoadFromIni(QString()));
    EXPECT_TRUE(layer->PictureRefused());
    EXPECT_TRUE(keys->Warnings.Contains(wlIntegrity));
}

TEST_F(Templates, AFailedPhotoBackgroundKeepsTheOldOne)
{
    openBook(0, QStringLiteral("classic"), 24);
    edit->Navigate(2, false);
    TFBSinglePage& left = page(2, 0);
    ASSERT_TRUE(
        AssignBackground(left, photo(QStringLiteral("good.jpg"), 300, 400) + "|image", true));
    TFBObjectIni* keys = left.Objects.front().get();
    // The lines and file names are kept as values, so they still hold the old state when the
    // object is compared after a failed assignment.
    const QList<QByteArray> lines = keys->Lines;
    const QStringList files = keys->ObjectFiles();
    QFile cache(QDir(home()).filePath(keys->Id + QStringLiteral(".cac")));
    ASSERT_TRUE(cache.open(QIODevice::ReadOnly));
    const QByteArray cached = cache.readAll();
    // The cache file is closed between the checks. Opening it anew for each item reads the current
    // content from the start and leaves it free during the assignment.
    cache.close();

    QFile broken(temp.filePath(QStringLiteral("broken.jpg")));
    broken.open(QIODevice::WriteOnly);
    // The first two bytes are the marker that starts a JPEG and the rest is plain text. A look at
    // the start of the file alone would therefore take it for a picture.
    broken.write("\xFF\xD8 not a picture");
    broken.close();
    const QString template_ = left.Template;
    // The two items fail for different reasons: one file exists but cannot be decoded, the other
    // does not exist. Both must leave the same old state behind.
    for (const QString& item : {broken.fileName() + QStringLiteral("|image"),
             temp.filePath(QStringLiteral("missing.jpg|image"))}) {
        SCOPED_TRACE(item.toStdString());
        EXPECT_FALSE(AssignBackground(left, item, true));
        // The same object must still be in the page. The test ends here if it was replaced, since
        // the checks below read through the old pointer.
        ASSERT_EQ(left.Objects.front().get(), keys);
        EXPECT_EQ(keys->Lines, lines);
        EXPECT_EQ(keys->ObjectFiles(), files);
        EXPECT_EQ(left.Template, template_);
        ASSERT_TRUE(cache.open(QIODevice::ReadOnly));
        EXPECT_EQ(cache.readAll(), cached);
        cache.close();
    }
    // a page that had no background is left without one
    TFBSinglePage& empty = page(1, 0);
    ASSERT_TRUE(empty.Objects.empty());
    EXPECT_FALSE(AssignBackground(empty, broken.fileName() + QStringLiteral("|image"), true));
    EXPECT_TRUE(empty.Objects.empty());
    // ... and one whose first object is a photo gets a background in front of it
    TFBObjectIni* photoObject = addImage(empty, "50;50;20;20;0");
    const QList<QByteArray> photoLines = photoObject->Lines;
    ASSERT_TRUE(AssignBackground(empty, QStringLiteral("{background}\\sky"), true));
    ASSERT_EQ(empty.Objects.size(), 2u);
    EXPECT_EQ(empty.Objects.front()->Kind, otBackground);
    EXPECT_EQ(empty.Objects.back()->Lines, photoLines);
    // No entry named ".aside-" may remain in the book's folder after the failed and the successful
    // assignments. Names that begin with a dot count as hidden on Unix, so the listing must ask
    // for hidden entries.
    EXPECT_EQ(QDir(home()).entryList({QStringLiteral(".aside-*")}, QDir::AllEntries | QDir::Hidden),
        QStringList());
}

TEST_F(Templates, ALayoutReusesPhotosKeepsCalendarsAndScales)
{
    openBook(0, QStringLiteral("classic"), 24);
    edit->Navigate(2, false);
    TFBSinglePage& left = page(2, 0);
    left.Clear(TFBSinglePage::DeleteObjectFiles);
    AssignBackground(left, QStringLiteral("{background}\\white"), true);
    TFBObjectIni* filled = addImage(left, "20;20;10;10;0");
    TFBObjectIni* empty = addImage(left, "30;30;10;10;0", false);
    // The page takes ownership of the new object through the unique_ptr, and the returned pointer
    // is used to watch it. Its number 9 lies well above the others, so a renumbering would be
    // noticed.
    auto* calendar = left.Append(
        std::make_unique<TFBObjectIni>(edit.get(), QString(), otCalendarium, 9, &left));
    calendar->SetValue("position", "100;100;50;50;0");
    // The Ids are copied before the layout is applied. The empty object is removed by it and may
    // then be looked up by Id only, not through its pointer.
    const QString filledId = filled->Id;
    const QString emptyId = empty->Id;

    AssignLayout(left, QStringLiteral("{layout}\\four_photos"), false);
    EXPECT_EQ(kinds(left), QStringLiteral("bgd cal img img img img"));
    // the photo went to the first section, keeping its picture
    TFBObjectIni* first = left.Objects[2].get();
    EXPECT_EQ(first->Id, filledId);
    EXPECT_EQ(first->GetValue("position"), "60.000;80.000;86.000;120.000;0.000");
    EXPECT_TRUE(QFileInfo::exists(QDir(home()).filePath(filledId + QStringLiteral(".image"))));
    EXPECT_EQ(edit->FindObjectById(emptyId), nullptr);
    // calendars keep their place and number, new objects number around them
    EXPECT_EQ(calendar->GetValue("index"), "9");
    QStringList indexes;
    for (const auto& o : left.Objects)
        indexes << QString::fromLatin1(o->GetValue("index"));
    // numbers of both pages are taken: the right page holds 1, 4 and 5
    EXPECT_EQ(indexes.join(u','), QStringLiteral("0,9,2,3,6,7"));
    // the shown page's objects get their layers at once
    for (std::size_t i = 1; i < left.Objects.size(); ++i)
        EXPECT_NE(left.Objects[i]->Layer, nullptr) << i;

    // a template for another page size is scaled to this one; a size with no height is
    // not used
    const QString scaled = writeTemplate(QStringLiteral("half"),
        "[common]\ntype=layout\nsingle=1\ntransform=108;151.5\n\n[;txt;1]\ntype=text\n"
        "position=54;75.75;50;20;5\n");
    AssignLayout(left, scaled, true);
    EXPECT_EQ(left.Objects.back()->GetValue("position"), "108.000;151.500;100.000;40.000;5.000");
    const QString noHeight = writeTemplate(QStringLiteral("nohigh"),
        "[common]\ntype=layout\ntransform=108;0\n\n[;txt;1]\ntype=text\n"
        "position=54;75.75;50;20;5\n");
    AssignLayout(left, noHeight, true);
    // Without scaling the position keeps the text of the template and is not rewritten with three
    // decimals.
    EXPECT_EQ(left.Objects.back()->GetValue("position"), "54;75.75;50;20;5");
}

TEST_F(Templates, ATwoPageLayoutIsSplitAtTheFold)
{
    openBook(0, QStringLiteral("classic"), 24);
    edit->Navigate(3, false);
    // page width 216, bleed 3: the fold is at 213; the right page starts at 210
    const QString base = writeTemplate(QStringLiteral("spread"),
        "[common]\ntype=layout\nsingle=0\n\n"
        "[;img;1]\ntype=image\nposition=213;100;50;50;0\n\n"
        "[;img;2]\ntype=image\nposition=300;100;50;50;0\n\n"
        "[;txt;3]\ntype=text\nposition=214;250;20;20;0\n");
    QFile original(base + QStringLiteral(".data"));
    original.open(QIODevice::ReadOnly);
    // The content is kept to show that splitting the layout leaves the template file itself as it
    // was.
    const QByteArray before = original.readAll();
    original.close();
    ApplyDoubleLayout(*edit->DoublePages[3], base);
    QStringList left, right;
    for (const auto& o : page(3, 0).Objects)
        left << o->KindCode() + u'@' + QString::fromLatin1(o->GetValue("position"));
    for (const auto& o : page(3, 1).Objects)
        right << o->KindCode() + u'@' + QString::fromLatin1(o->GetValue("position"));
    EXPECT_EQ(
        left, QStringList({"bgd@108.000;151.500;216.000;303.000;0.000", "img@213;100;50;50;0"}));
    EXPECT_EQ(right,
        QStringList({"bgd@108.000;151.500;216.000;303.000;0.000",
            "img@90.000;100.000;50.000;50.000;0.000", "txt@4.000;250.000;20.000;20.000;0.000"}));
    original.open(QIODevice::ReadOnly);
    EXPECT_EQ(original.readAll(), before);
}

TEST_F(Templates, CoversWithAndWithoutTheirParts)
{
    openBook(0, QStringLiteral("classic"), 24);
    edit->Navigate(0, false);
    TFBSinglePage& cover = page(0, 0);
    TFBObjectIni* title = addImage(cover, "50;50;20;20;0");
    const QString titleId = title->Id;

    // a cover with objects (and a stray background section, which adds no second one)
    const QString withObjects = writeTemplate(QStringLiteral("framed"),
        "[common]\ntype=cover\nsubtype=lib\nnolayout=0\n\n"
        "[;bgd;0]\ntype=lib\nposition=1;1;1;1;0\n\n"
        "[;img;1]\ntype=image\nposition=300;150;100;100;0\n\n"
        "[;img;2]\ntype=image\nposition=100;150;100;100;0\n");
    ASSERT_TRUE(AssignCover(cover, withObjects, false, false, false));
    EXPECT_EQ(kinds(cover), QStringLiteral("bgd img img"));
    EXPECT_EQ(cover.Objects[1]->Id, titleId); // the photo object is used again
    EXPECT_EQ(cover.Objects[1]->GetValue("position"), "300;150;100;100;0");
    EXPECT_EQ(cover.Objects[2]->GetValue("index"), "3");
    EXPECT_EQ(edit->CoverTemplate, withObjects + QStringLiteral(".data"));

    // nolayout = 1 leaves the objects alone; nobackground = 1 the background
    const QList<QByteArray> background = cover.Objects.front()->Lines;
    // This library cover changes the background and has no layout, so both images stay.
    ASSERT_TRUE(AssignCover(cover, QStringLiteral("{cover}\\cover_red"), false, false, false));
    EXPECT_EQ(kinds(cover), QStringLiteral("bgd img img"));
    EXPECT_EQ(cover.Objects.front()->GetValue("data"), "{cover}\\cover_red");
    const QString layoutOnly = writeTemplate(QStringLiteral("layoutonly"),
        "[common]\ntype=cover\nnobackground=1\n\n[;txt;1]\ntype=text\nposition=1;2;30;40;0\n");
    // These lines are the state that the next template must leave alone. The comparison with the
    // older lines at the end confirms that the red cover had changed the background before.
    const QList<QByteArray> red = cover.Objects.front()->Lines;
    ASSERT_TRUE(AssignCover(cover, layoutOnly, false, false, false));
    EXPECT_EQ(cover.Objects.front()->Lines, red);
    EXPECT_EQ(kinds(cover), QStringLiteral("bgd txt"));
    EXPECT_NE(background, red);
}

// What each template code writes, read back by Python's configparser, and the template
// applied again to a fresh page.
TEST_F(Templates, WrittenTemplatesReadBackAndApplyAgain)
{
    openBook(0, QStringLiteral("classic"), 24);
    edit->Navigate(3, false);
    TFBDoublePage& spread = *edit->DoublePages[3];
    // The two pages get different pictures, so the copied picture tells which page a template was
    // written from.
    AssignBackground(*spread.LeftPage, QStringLiteral("{background}\\sky"), true);
    AssignBackground(*spread.RightPage, QStringLiteral("{background}\\cream"), true);
    // The alignment is set to find it again at the end, when the saved cover is applied and must
    // bring it back.
    edit->DoublePages[0]->LeftPage->Objects.front()->SetValue("alignment", "1");
    addImage(*edit->DoublePages[0]->LeftPage, "300;150;100;80;0");
    Bitmap32 thumb(40, 20);
    thumb.clear(0xFF00FF00u);

    struct Case {
        int code;
        int doublePage;
        const char* type;
        const char* single; // "" when the key is absent
        QStringList sections; // object sections with their x
        const char* picture; // the background whose picture is copied, "" none
    };
    // Section numbers start at 0 in each file, and a single page keeps its own x. In the double
    // layout the right page's images are moved by 210, so 108 becomes 318. A double background
    // saves the right page's picture.
    const Case cases[] = {
        {tcCover, 0, "cover", "", {";img;0@300.000"}, "cover_blue"},
        {tcCoverBackground, 0, "cover", "", {}, "cover_blue"},
        {tcCoverLayout, 0, "cover", "", {";img;0@300.000"}, ""},
        {tcDoubleBackground, 3, "background", "0", {}, "cream"},
        {tcLeftBackground, 3, "background", "1", {}, "sky"},
        {tcRightBackground, 3, "background", "1", {}, "cream"},
        {tcDoubleLayout, 3, "layout", "0",
            {";img;0@108.000", ";img;1@108.000", ";img;2@318.000", ";img;3@318.000"}, ""},
        {tcLeftLayout, 3, "layout", "1", {";img;0@108.000", ";img;1@108.000"}, ""},
        {tcRightLayout, 3, "layout", "1", {";img;0@108.000", ";img;1@108.000"}, ""},
    };
    const QString python = QStringLiteral("/usr/bin/python3");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The code is part of the file name, and the steps after the loop name files by number,
        // such as saved6 for the double layout. Other values for the codes would break those
        // steps.
        const QString base = temp.filePath(QStringLiteral("saved%1").arg(c.code));
        ASSERT_TRUE(WriteTemplateFile(*edit->DoublePages[std::size_t(c.doublePage)], base,
            QStringLiteral("mine"), &thumb, c.code, QStringLiteral("src"),
            QStringLiteral("custom")));
        // Where this Python is not installed, the check of the description is left out and those
        // of the picture and thumbnail still run.
        if (QFileInfo::exists(python)) {
            QProcess p;
            p.start(python,
                {QStringLiteral("-c"),
                    QStringLiteral(
                        "import configparser,sys\n"
                        "c=configparser.ConfigParser(interpolation=None)\n"
                        "c.read(sys.argv[1])\n"
                        "m=c['common']\n"
                        "print(m['version'],m['type'],m.get('single',''),m['category'],"
                        "m['subtype'],m.get('nolayout','-'),m.get('nobackground','-'))\n"
                        "for s in c.sections():\n"
                        "  if s!='common': print(s+'@'+c[s]['position'].split(';')[0])\n"),
                    base + QStringLiteral(".data")});
            ASSERT_TRUE(p.waitForFinished(10000));
            const QStringList lines
                = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
            ASSERT_FALSE(lines.isEmpty()) << p.readAllStandardError().toStdString();
            // A cover's background alone is marked nolayout and its objects alone nobackground.
            // The script prints "-" for a key that is absent, so the other codes are checked for
            // not having them.
            const QString nolayout = c.code == tcCoverBackground ? "1" : "-";
            const QString nobackground = c.code == tcCoverLayout ? "1" : "-";
            // Cover templates have no "single" key, which leaves two blanks in a row. Both sides
            // are simplified so that this gap does not count as a difference.
            EXPECT_EQ(lines.first().simplified(),
                QStringLiteral("2 %1 %2 mine custom %3 %4")
                    .arg(QLatin1String(c.type), QLatin1String(c.single), nolayout, nobackground)
                    .simplified());
            EXPECT_EQ(lines.mid(1), c.sections);
        }
        EXPECT_EQ(QFileInfo::exists(base + QStringLiteral(".image")), *c.picture != 0);
        if (*c.picture) {
            QFile copied(base + QStringLiteral(".image"));
            // The cover codes are the lowest ones, so the comparison picks the folder in which the
            // original picture is looked up.
            QFile library(ResolveLibraryPicture(
                QString::fromLatin1(c.code <= tcCoverLayout ? "{cover}\\" : "{background}\\")
                + QLatin1String(c.picture)));
            ASSERT_TRUE(copied.open(QIODevice::ReadOnly) && library.open(QIODevice::ReadOnly));
            EXPECT_EQ(copied.readAll(), library.readAll());
        }
        EXPECT_TRUE(QFileInfo::exists(base + QStringLiteral(".thumb")));
    }

    // applied again: the saved layouts give the same places
    TFBSinglePage& target = page(5, 0);
    target.Clear(TFBSinglePage::DeleteObjectFiles);
    AssignLayout(target, temp.filePath(QStringLiteral("saved7")), true);
    QStringList places;
    for (const auto& o : target.Objects)
        if (o->Kind == otImage)
            places << QString::fromLatin1(o->GetValue("position"));
    EXPECT_EQ(places,
        QStringList(
            {"108.000;80.000;180.000;120.000;0.000", "108.000;225.000;180.000;120.000;0.000"}));
    edit->Navigate(5, false);
    ApplyDoubleLayout(*edit->DoublePages[5], temp.filePath(QStringLiteral("saved6")));
    EXPECT_EQ(kinds(page(5, 1)), QStringLiteral("bgd img img"));
    ASSERT_TRUE(
        AssignBackground(page(5, 1), temp.filePath(QStringLiteral("saved5|extralib")), true));
    TFBObjectIni* copied = page(5, 1).Objects.front().get();
    // With the kind "extralib" the picture is copied into the book, and the key names that copy
    // instead of the template in the temporary folder.
    EXPECT_EQ(copied->GetValueUtf8("data"), QStringLiteral("{home}\\") + copied->Id);
    EXPECT_TRUE(QFileInfo::exists(QDir(home()).filePath(copied->Id + QStringLiteral(".image"))));
    ASSERT_TRUE(
        AssignCover(page(0, 0), temp.filePath(QStringLiteral("saved0")), false, false, false));
    EXPECT_EQ(kinds(page(0, 0)), QStringLiteral("bgd img"));
    EXPECT_EQ(page(0, 0).Objects.front()->GetValue("alignment"), "1");

    // the other codes: the right page's layout, the backgrounds of one page and of both, the
    // cover's background alone and its objects alone
    TFBSinglePage& right = page(5, 1);
    right.Clear(TFBSinglePage::DeleteObjectFiles);
    AssignLayout(right, temp.filePath(QStringLiteral("saved8")), true);
    // The page was cleared and a layout brings no background, so the two images stand alone.
    EXPECT_EQ(kinds(right), QStringLiteral("img img"));
    for (const char* code : {"saved3", "saved4"}) {
        const bool spread = QLatin1String(code) == QLatin1String("saved3");
        for (int side = 0; side < 2; ++side) {
            ASSERT_TRUE(AssignBackground(
                page(5, side), temp.filePath(QLatin1String(code)) + "|extralib", !spread));
            EXPECT_EQ(
                page(5, side).Objects.front()->GetValue("split"), spread ? (side ? "3" : "1") : "0")
                << code;
        }
    }
    TFBSinglePage& cover = page(0, 0);
    const QString coverObjects = kinds(cover);
    ASSERT_TRUE(
        AssignCover(cover, temp.filePath(QStringLiteral("saved1|extralib")), false, false, false));
    EXPECT_EQ(kinds(cover), coverObjects); // nolayout: the objects stay
    const QList<QByteArray> coverBackground = cover.Objects.front()->Lines;
    ASSERT_TRUE(AssignCover(cover, temp.filePath(QStringLiteral("saved2")), true, false, false));
    EXPECT_EQ(cover.Objects.front()->Lines, coverBackground); // nobackground
    // The cover had one image and the saved layout has one section. As the old image is not used
    // for it, one more is added and there are two.
    EXPECT_EQ(cover.CountObjectsOfKind(otImage), 2); // a new page reuses nothing
}

TEST_F(Templates, ThePictureOfALanguageVariantAndOfNone)
{
    openBook(0, QStringLiteral("classic"), 24);
    TFBDoublePage& spread = *edit->DoublePages[3];
    TFBObjectIni* keys = spread.LeftPage->Objects.front().get();
    // "sky_de" has no picture of its own: the common "sky" is saved with the template
    keys->SetValue("data", "{background}\\sky_de");
    const QString variant = temp.filePath(QStringLiteral("variant"));
    ASSERT_TRUE(WriteTemplateFile(spread, variant, {}, nullptr, tcLeftBackground, {}, {}));
    QFile saved(variant + QStringLiteral(".image"));
    // The expected file is named directly instead of through the library look-up, so the check
    // does not depend on the fall-back it tests.
    QFile sky(ExpandToNativePath(QStringLiteral("{background}\\sky.image")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly) && sky.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), sky.readAll());
    // a name without "_" and without picture has nothing to fall back on: no picture
    keys->SetValue("data", "{background}\\nothing");
    const QString none = temp.filePath(QStringLiteral("none"));
    // A picture that cannot be found does not make writing fail: the description is written and
    // the picture file is left out.
    ASSERT_TRUE(WriteTemplateFile(spread, none, {}, nullptr, tcLeftBackground, {}, {}));
    EXPECT_FALSE(QFileInfo::exists(none + QStringLiteral(".image")));
    EXPECT_TRUE(QFileInfo::exists(none + QStringLiteral(".data")));
}

TEST_F(Templates, ItemsSplitFromTheRight)
{
    struct Case {
        const char* item;
        const char* file;
        const char* kind;
    };
    // The text behind the last bar is taken as a kind for "image" and, in lower case, for "LIB",
    // but "b.jpg" stays part of the file name. A bar with nothing behind it is dropped and gives
    // an empty kind.
    const Case cases[] = {
        {"{background}\\sky", "{background}\\sky", ""},
        {"a|b.jpg|image", "a|b.jpg", "image"},
        {"a|b.jpg", "a|b.jpg", ""},
        {"x|LIB", "x", "lib"},
        {"x|", "x", ""},
    };
    for (const Case& c : cases) {
        const TFBTemplateItem item = TFBTemplateItem::Parse(QString::fromUtf8(c.item));
        EXPECT_EQ(item.File, QString::fromUtf8(c.file)) << c.item;
        EXPECT_EQ(item.Kind, QString::fromUtf8(c.kind)) << c.item;
    }
}

} // namespace
} // namespace albumen::test
