// The style's overlay items: reading item lines, which double pages and which kinds of
// picture show them, how images blend, texts and captions, and sharing with previews.

#include "document/workspace/FBGuiLayers.h"
#include "document/workspace/FBPaintStages.h"
#include "foundation/settings/ZTEnvironment.h"

#include "../DocumentFixture.h"

#include <QFile>
#include <QImage>

namespace albumen::test {
namespace {

// Draws overlay items into a plain bitmap and judges them by a pixel in the middle of their box.
// Each test starts with no items, so what is painted comes from the lines it adds itself.
class GuiLayersTest : public DocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        layers().Clear();
        // The only text there is: a text item with index 0 finds it, any higher index does not.
        layers().GuiTexts = QStringList{QStringLiteral("Barcode field")};
        // the double pages of the fixture are 426 and 426 mm wide; 1 mm = 72/25.4 px
        view.SetClientSize(view.BitmapSize());
    }
    TFBGuiLayers& layers() { return edit.GuiLayers(); }

    // Draws one stage into a fresh buffer, so nothing from an earlier call shows through and an
    // item of another stage key stays out.
    Bitmap32 draw(int key, int doublePage, TFBRenderKind kind, Color32 background = Color32White)
    {
        Bitmap32 buffer(view.Width(), view.Height());
        buffer.clear(background);
        layers().DrawStage(view, buffer, key, doublePage, kind);
        return buffer;
    }
    // About 2.83 pixels per mm. P comes to 56, well inside the box, which runs from about pixel 28
    // to pixel 85 both ways.
    static constexpr double K = 72 / 25.4;
    // the middle of a 20 x 20 mm box at (10, 10) mm
    static constexpr int P = int(20 * K);
};

TEST_F(GuiLayersTest, ItemLinesMakeTheirKindsAndSkipUnknownOnes)
{
    // The kind is read without regard to case. The picture file is not made by this test, and the
    // line is accepted all the same.
    EXPECT_TRUE(layers().AddItem(QStringLiteral("IMAGE;logo;all;1;{home}\\none.png;1;2;3;4")));
    // 257 is 1 + 256 x 1: stage key 1 and flag 1. After it come font, size, a further number,
    // alignment, colour, text index and the box.
    EXPECT_TRUE(
        layers().AddItem(QStringLiteral("text;t;cover;257;Arial;9;1;5;#FF112233;0;1;2;3;4")));
    // 65538 is 2 + 65536 x 1: stage key 2, no flags, page options 1. The box comes before the pen
    // width and the colour here.
    EXPECT_TRUE(layers().AddItem(QStringLiteral("rect;r;pages;65538;1;2;3;4;2;#FF0000FF")));
    // The 1 stands in the page selector's place, not the number's, so the number and everything
    // after it take their defaults.
    EXPECT_TRUE(layers().AddItem(QStringLiteral("filledrect;f;1")));
    // An unknown kind is refused and leaves no gap: five lines make four items, numbered 0 to 3.
    EXPECT_FALSE(layers().AddItem(QStringLiteral("circle;c;all;1")));
    ASSERT_EQ(layers().Count(), 4);

    EXPECT_NE(dynamic_cast<TFBGuiLayerImage*>(&layers().Item(0)), nullptr);
    // A cast to a reference throws if the item is of another kind, so this line checks the kind as
    // well.
    const auto& text = dynamic_cast<TFBGuiLayerText&>(layers().Item(1));
    EXPECT_EQ(text.StageKey, 1);
    EXPECT_EQ(text.Flags, GuiLayerFlag::NotInPreviews);
    EXPECT_EQ(text.Size, 9);
    EXPECT_EQ(text.Alignment, 5);
    EXPECT_EQ(text.Color, 0xFF112233u);
    EXPECT_EQ(QRectF(text.X, text.Y, text.Width, text.Height), QRectF(1, 2, 3, 4));
    const auto& rect = dynamic_cast<TFBGuiLayerRect&>(layers().Item(2));
    EXPECT_EQ(rect.StageKey, 2);
    EXPECT_EQ(rect.PageOptions, 1);
    EXPECT_EQ(rect.PenWidth, 2);
    // an item without its number is stage key 1, and colours default to a faint white
    const auto& filled = dynamic_cast<TFBGuiLayerFilledRect&>(layers().Item(3));
    EXPECT_EQ(filled.StageKey, 1);
    EXPECT_EQ(filled.Color, 0x1FFFFFFFu);
}

TEST_F(GuiLayersTest, PageSelectorsPickDoublePages)
{
    // the book: cover, first, middle, middle, last
    struct Case {
        const char* pages;
        std::vector<int> shown;
    };
    // "even" and "odd" go by the index with the cover as 0, and a bare number is that same index.
    // "pages" is everything but the cover. "custom" and a word that is not known pick no double
    // page at all.
    const std::vector<Case> cases = {
        {"all", {0, 1, 2, 3, 4}},
        {"pages", {1, 2, 3, 4}},
        {"cover", {0}},
        {"first", {1}},
        {"last", {4}},
        {"even", {0, 2, 4}},
        {"odd", {1, 3}},
        {"3", {3}},
        {"custom", {}},
        {"sometimes", {}},
    };
    for (const Case& c : cases) {
        // Without this, the items of earlier cases would still paint the same spot.
        layers().Clear();
        layers().AddItem(QStringLiteral("filledrect;x;%1;1;10;10;20;20;#FFFF0000").arg(c.pages));
        std::vector<int> shown;
        for (int i = 0; i < 5; ++i)
            if (draw(1, i, TFBRenderKind::Workspace).pixel(P, P) == 0xFFFF0000u)
                shown.push_back(i);
        EXPECT_EQ(shown, c.shown) << c.pages;
    }
    // "last" needs a last double page of that kind
    edit.DoublePages[4]->Kind = dpMiddle;
    layers().Clear();
    layers().AddItem(QStringLiteral("filledrect;x;last;1;10;10;20;20;#FFFF0000"));
    // Index 4 is still the end of the book, but its kind is now middle, so the buffer keeps its
    // background.
    EXPECT_EQ(draw(1, 4, TFBRenderKind::Workspace).pixel(P, P), Color32White);
    // a custom item is drawn by name only
    layers().Clear();
    layers().AddItem(QStringLiteral("filledrect;shadow;custom;1;10;10;20;20;#FFFF0000"));
    Bitmap32 buffer(view.Width(), view.Height());
    buffer.clear(Color32White);
    // Called directly because draw() goes by stage key, and that way the "custom" case above
    // showed nothing.
    layers().DrawByName(view, buffer, QStringLiteral("shadow"), 2, TFBRenderKind::Workspace);
    EXPECT_EQ(buffer.pixel(P, P), 0xFFFF0000u);
}

TEST_F(GuiLayersTest, FlagsAndPageOptionsByKindOfPicture)
{
    struct Case {
        int number; // stage key + 256 x flags + 65536 x page options
        TFBPageOptions pageOptions; // of the shown double page
        bool workspace, preview, thumbnail, order;
    };
    using namespace PageOption;
    // The flags add up from powers of two: 257 is 1 + 256 x 1, 513 is 1 + 256 x 2 and 1025 is 1 +
    // 256 x 4. Page options in the number hide the item where the double page has that option:
    // poNoCreativeMode on both sides hides it, while a page with only poNoBackgroundEdit still
    // shows it. No case expects anything in an order.
    const std::vector<Case> cases = {
        {1, 0, true, true, true, false},
        {257, 0, true, false, false, false}, // not in previews (nor thumbnails)
        {513, 0, false, true, true, false}, // not in the workspace
        {257, poSkipGuiLayer, false, false, false, false},
        {1 + 65536 * poNoCreativeMode, poNoCreativeMode, false, false, false, false},
        {1 + 65536 * poNoCreativeMode, poNoBackgroundEdit, true, true, true, false},
        {1025, 0, false, false, false, false}, // only with a fixed cover
    };
    for (const Case& c : cases) {
        layers().Clear();
        layers().AddItem(QStringLiteral("filledrect;x;all;%1;10;10;20;20;#FFFF0000").arg(c.number));
        // The options are taken from the left page. Assigning them, not adding to them, drops
        // those of the case before.
        edit.DoublePages[2]->LeftPage->Options = c.pageOptions;
        auto shown
            = [&](TFBRenderKind kind) { return draw(1, 2, kind).pixel(P, P) == 0xFFFF0000u; };
        EXPECT_EQ(shown(TFBRenderKind::Workspace), c.workspace) << c.number;
        EXPECT_EQ(shown(TFBRenderKind::Preview), c.preview) << c.number;
        EXPECT_EQ(shown(TFBRenderKind::Thumbnail), c.thumbnail) << c.number;
        EXPECT_EQ(shown(TFBRenderKind::Order), c.order) << c.number;
    }
    // with a fixed cover the item of flag 4 shows, and a "barcode" is left out there
    edit.DoublePages[2]->LeftPage->Options = 0;
    // The option is set on the cover, yet the item is looked for on double page 2 as well: the
    // cover decides for the whole book.
    edit.DoublePages[0]->LeftPage->Options = PageOption::poFixedCover;
    layers().Clear();
    layers().AddItem(QStringLiteral("filledrect;x;all;1025;10;10;20;20;#FFFF0000"));
    // Blue, on the same spot and added after the red item: if it were drawn on the cover, the last
    // check would not find pure red.
    layers().AddItem(QStringLiteral("filledrect;barcode;cover;1;10;10;20;20;#FF0000FF"));
    EXPECT_EQ(draw(1, 2, TFBRenderKind::Workspace).pixel(P, P), 0xFFFF0000u);
    EXPECT_EQ(draw(1, 0, TFBRenderKind::Workspace).pixel(P, P), 0xFFFF0000u);
}

TEST_F(GuiLayersTest, ImagesBlendNormallyOrMultiply)
{
    QImage grey(4, 4, QImage::Format_ARGB32);
    grey.fill(QColor(128, 128, 128));
    const QString file = temp.filePath(QStringLiteral("grey.png"));
    ASSERT_TRUE(grey.save(file));
    layers().AddItem(QStringLiteral("image;n;all;1;%1;10;10;20;20").arg(file));
    // After the box come the master alpha and the blend mode, 1 for multiply; left out, they mean
    // opaque and normal. The three items have different stage keys, so each is drawn alone over
    // the red.
    layers().AddItem(QStringLiteral("image;m;all;2;%1;10;10;20;20;255;1").arg(file));
    layers().AddItem(QStringLiteral("image;h;all;0;%1;10;10;20;20;128").arg(file));
    const Color32 red = 0xFFFF0000u;
    // normal: the grey covers the red; multiply: red x grey keeps only a darker red
    EXPECT_EQ(draw(1, 2, TFBRenderKind::Workspace, red).pixel(P, P), 0xFF808080u);
    // Multiplying by 128/255 leaves 255 x 128/255 = 128 in the red channel, while green and blue
    // stay 0 because the background has none.
    const Color32 multiplied = draw(2, 2, TFBRenderKind::Workspace, red).pixel(P, P);
    EXPECT_NEAR(int((multiplied >> 16) & 0xFF), 128, 1);
    EXPECT_EQ(multiplied & 0xFFFF, 0u);
    // half master alpha over red
    const Color32 half = draw(0, 2, TFBRenderKind::Workspace, red).pixel(P, P);
    // An alpha of 128 is about half: red is 255 x 0.498 + 128 x 0.502, about 191, and blue is 0 +
    // 128 x 0.502, about 64. The margins allow for rounding.
    EXPECT_NEAR(int((half >> 16) & 0xFF), 191, 2);
    EXPECT_NEAR(int(half & 0xFF), 64, 2);
}

TEST_F(GuiLayersTest, TextsComeFromTheGuiTextsAndAnIndexBeyondThemDrawsNothing)
{
    layers().AddItem(QStringLiteral("text;t;all;1;Liberation Sans;8;1;5;#FF000000;0;0;0;150;40"));
    // Same as the first item but for the text index, 7, and the stage key, which lets the two be
    // drawn apart.
    layers().AddItem(QStringLiteral("text;u;all;2;Liberation Sans;8;1;5;#FF000000;7;0;0;150;40"));
    // Counts dark pixels within the 150 x 40 mm text box. Exact pixels would depend on the font
    // the machine has.
    auto darkPixels = [&](int key) {
        const Bitmap32 b = draw(key, 2, TFBRenderKind::Workspace);
        int n = 0;
        for (int y = 0; y < int(40 * K); ++y)
            for (int x = 0; x < int(150 * K); ++x)
                n += (b.pixel(x, y) & 0xFF) < 128;
        return n;
    };
    EXPECT_GT(darkPixels(1), 100);
    EXPECT_EQ(darkPixels(2), 0);
}

TEST_F(GuiLayersTest, CaptionsByDoublePageAnnotationAndReadingOrder)
{
    // After the leading 1, the names come in a fixed order: whole cover, front, back, first, left,
    // right, last.
    SetObjectCaptions({}, {}, {}, QStringLiteral("1;Cover;Front;Back;First;Left;Right;Last"));
    using Places = std::vector<std::pair<QString, int>>;
    // Text and place as pairs, so that lists can be compared whole. Place is -1 for left, 0 for
    // the middle and 1 for right.
    auto captions = [&](int index) {
        Places out;
        for (const auto& c : layers().CaptionsOf(index))
            out.emplace_back(c.Text, c.Place);
        return out;
    };
    layers().Annotation = 0;
    EXPECT_TRUE(captions(0).empty());
    // Annotation 1 names the single pages. The first double page has only a right caption and the
    // last only a left one.
    layers().Annotation = 1;
    EXPECT_EQ(captions(0), (Places{{"Back", -1}, {"Front", 1}}));
    EXPECT_EQ(captions(1), (Places{{"First", 1}}));
    EXPECT_EQ(captions(2), (Places{{"Left", -1}, {"Right", 1}}));
    EXPECT_EQ(captions(4), (Places{{"Last", -1}}));
    // Annotation 2 gives the cover one caption in the middle. With ProjectLayout 1, the first and
    // last double pages are captioned as front and back instead.
    layers().Annotation = 2;
    EXPECT_EQ(captions(0), (Places{{"Cover", 0}}));
    edit.BookFormat.ProjectLayout = 1;
    EXPECT_EQ(captions(1), (Places{{"Front", 0}}));
    EXPECT_EQ(captions(4), (Places{{"Back", 0}}));
    edit.BookFormat.ProjectLayout = 0;
    // Read right to left, the cover's sides swap: the front is now on the left.
    edit.RightToLeftBook = true;
    layers().Annotation = 1;
    EXPECT_EQ(captions(0), (Places{{"Front", -1}, {"Back", 1}}));

    // drawn 20 pixels above the picture, the left caption a quarter to the left
    view.SetClientSize(view.BitmapSize() + QSize(0, 100));
    // Annotation is still 1, so double page 2 gets both "Left" and "Right" again. The taller view
    // leaves room above the picture to draw them in.
    edit.RightToLeftBook = false;
    Bitmap32 buffer(view.Width(), view.Height());
    buffer.clear(Color32White);
    layers().DrawCaptions(view, buffer, 2);
    const QRect picture = view.BitmapRectRounded();
    int inked = 0, leftHalf = 0;
    for (int y = 0; y < picture.top(); ++y)
        for (int x = 0; x < buffer.width(); ++x)
            if (buffer.pixel(x, y) != Color32White) {
                ++inked;
                // Counts ink left of the picture's centre, which shows that the left caption is
                // drawn too, and not only the right one.
                leftHalf += x < picture.center().x();
                EXPECT_GE(y, picture.top() - 20);
            }
    EXPECT_GT(inked, 20);
    EXPECT_GT(leftHalf, 5);
}

TEST_F(GuiLayersTest, AGuideIsInTheWorkspaceButNotInThumbnailsOrOrderRenders)
{
    // through the style and the real paint stages: a "not in previews" item on the left
    // and a plain one on the right
    edit.StyleFile = std::make_unique<ini::IniFile>();
    // The section holds a count and then the item lines under the keys 0, 1 and so on, each in the
    // form AddItem() reads.
    edit.StyleFile->setText(QStringLiteral("layers"), QStringLiteral("count"), QStringLiteral("2"));
    edit.StyleFile->setText(QStringLiteral("layers"), QStringLiteral("0"),
        QStringLiteral("filledrect;guide;all;257;10;10;100;100;#FFFF0000"));
    edit.StyleFile->setText(QStringLiteral("layers"), QStringLiteral("1"),
        QStringLiteral("filledrect;plain;all;1;200;10;100;100;#FF0000FF"));
    layers().LoadFromStyle(*edit.StyleFile);
    ASSERT_EQ(layers().Count(), 2);
    edit.NoBook = false;
    edit.SetViewMode(0);
    Bitmap32 screen(view.Width(), view.Height());
    view.Paint(screen, QRegion(screen.boundsRect()));
    const QPoint at = view.BitmapRectRounded().topLeft();
    // The view may place the picture anywhere, so its corner is added. The point (60, 60) mm lies
    // in the guide's box, 10 to 110, and (250, 60) mm in the plain one's, 200 to 300.
    EXPECT_EQ(screen.pixel(at.x() + int(60 * K), at.y() + int(60 * K)), 0xFFFF0000u);
    EXPECT_EQ(screen.pixel(at.x() + int(250 * K), at.y() + int(60 * K)), 0xFF0000FFu);

    TFBDoublePage& d = *edit.DoublePages[2];
    const Bitmap32& thumb = d.GetThumbnail(true);
    // Thumbnail pixels per mm, so that the same two points can be looked up at the smaller scale.
    const double t = thumb.width() / double(d.Width);
    // Scaling and JPEG shift colours a little, so a clear lead of one channel is enough.
    auto isRed = [](Color32 c) { return (c >> 16 & 0xFF) > 200 && (c & 0xFF) < 60; };
    auto isBlue = [](Color32 c) { return (c & 0xFF) > 200 && (c >> 16 & 0xFF) < 60; };
    EXPECT_FALSE(isRed(thumb.pixel(int(60 * t), int(60 * t))));
    EXPECT_TRUE(isBlue(thumb.pixel(int(250 * t), int(60 * t))));

    // As many pixels wide as the double page is in mm, so pixel (60, 60) is the point at 60 mm.
    // The result is a file's name, empty on failure, and the file is this test's to remove.
    const QString jpeg = d.RenderToJpeg(int(d.Width), 95);
    ASSERT_FALSE(jpeg.isEmpty());
    QImage order(jpeg);
    // QImage has read the picture into memory by now, so the file can go before the checks, which
    // may end the test early.
    QFile::remove(jpeg);
    ASSERT_FALSE(order.isNull());
    EXPECT_FALSE(isRed(order.pixel(60, 60)));
    EXPECT_FALSE(isBlue(order.pixel(250, 60)));
    EXPECT_GE(qGray(order.pixel(250, 60)), 250) << "the paper stays white";
}

TEST_F(GuiLayersTest, PreviewsShareItemsThatOutliveAReload)
{
    layers().AddItem(QStringLiteral("filledrect;x;all;1;10;10;20;20;#FFFF0000"));
    TFBEdit other(nullptr);
    other.DoublePages.push_back(std::make_unique<TFBDoublePage>(&other));
    other.CurrentIndex = 0;
    TFBGuiLayers& shared = other.GuiLayers();
    // Must come before the Clear() below, which empties only the first list. The shared items have
    // to live on as long as a preview still holds them.
    shared.ShareFrom(layers());
    layers().Clear(); // the workspace reloads its style
    ASSERT_EQ(shared.Count(), 1);
    Bitmap32 buffer(view.Width(), view.Height());
    buffer.clear(Color32White);
    // The item has no flags and is for all double pages, so it must show in a preview of double
    // page 0, the only one this editor has.
    shared.DrawStage(view, buffer, 1, 0, TFBRenderKind::Preview);
    EXPECT_EQ(buffer.pixel(P, P), 0xFFFF0000u);
}

} // namespace
} // namespace albumen::test
