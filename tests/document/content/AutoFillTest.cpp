#include "document/content/ZTAutoFillData.h"
#include "document/objects/FBImageObject.h"

#include "BookFixture.h"

namespace albumen::test {
namespace {

class AutoFill : public BookFixture {
protected:
    void SetUp() override
    {
        BookFixture::SetUp();
        withTemplates = true;
    }

    void open(const QString& style, int pages)
    {
        openBook(style == QLatin1String("classic") || style == QLatin1String("layflat") ? 0 : 1,
            style, pages);
        edit->Navigate(0, false);
        // choices in turn: 0, 1, 2, ... modulo the list
        edit->RandomChoice = [this](int bound) { return choices++ % bound; };
    }

    QStringList photos(int count)
    {
        Bitmap32 pixels(60, 40);
        pixels.clear(0xFF806040u);
        const QByteArray jpeg = encodeJpeg(pixels, 70);
        QStringList list;
        for (int i = 0; i < count; ++i) {
            const QString file = temp.filePath(QStringLiteral("photo%1.jpg").arg(i));
            QFile f(file);
            f.open(QIODevice::WriteOnly);
            f.write(jpeg);
            list << file;
        }
        return list;
    }

    // The photos of a page's image objects by their source, "-" for an empty frame.
    QString filled(const TFBSinglePage& page) const
    {
        QStringList list;
        for (const auto& o : page.Objects)
            if (o->Kind == otImage) {
                const QString source = o->GetValueUtf8("source");
                list << (source.isEmpty() ? QStringLiteral("-") : QFileInfo(source).baseName());
            }
        return list.join(u' ');
    }
    std::string filledOf(int doublePage, int side) const
    {
        return filled(*edit->DoublePages[std::size_t(doublePage)]->Page(side)).toStdString();
    }

    int choices = 0;
};

TEST_F(AutoFill, PhotosRunOutAfterTheCurrentPage)
{
    open(QStringLiteral("classic"), 24);
    TZTAutoFillData request;
    request.Photos = photos(3);
    request.Layouts = {QStringLiteral("{layout}\\two_photos")};
    request.FirstPage = 1;
    request.LastPage = 10;
    request.Fit = 1;
    QList<int> progress;
    edit->OnProgress = [&](TZTProject*, int percent) { progress << percent; };
    ASSERT_TRUE(edit->AutoFill(request));
    // page 1 is the first double page's right page, page 2 the next one's left
    EXPECT_EQ(filledOf(1, 1), "photo0 photo1");
    EXPECT_EQ(filledOf(2, 0), "photo2 -");
    EXPECT_EQ(filledOf(2, 1), "- -"); // the template's frames, untouched
    EXPECT_TRUE(request.Photos.isEmpty());
    EXPECT_EQ(progress, QList<int>({33, 67, 100, 100}));
    // the fit option reached each photo
    for (const auto& o : edit->DoublePages[1]->RightPage->Objects)
        if (auto* image = dynamic_cast<TFBImageObject*>(o->Layer)) {
            EXPECT_TRUE(image->Settings().FitWhole);
        }
    EXPECT_EQ(edit->Busy, 0);
    EXPECT_EQ(edit->UndoNesting, 0);
    EXPECT_EQ(edit->UpdateLock, 0);
    EXPECT_EQ(edit->CurrentIndex, 0);
}

// Pictures that cannot be shown (a JPEG and a PNG cut short) are
// left out and counted, and their frames take the next photos, where the frames were given
// them without a word.
TEST_F(AutoFill, PhotosThatCannotBeShownAreLeftOutAndCounted)
{
    open(QStringLiteral("classic"), 24);
    TZTAutoFillData request;
    request.Photos = photos(3);
    QFile whole(request.Photos[1]);
    ASSERT_TRUE(whole.open(QIODevice::ReadWrite));
    ASSERT_TRUE(whole.resize(whole.size() / 2));
    whole.close();
    const QString cutPng = temp.filePath(QStringLiteral("cut.png"));
    {
        QImage noise(300, 200, QImage::Format_RGB32);
        for (int y = 0; y < noise.height(); ++y)
            for (int x = 0; x < noise.width(); ++x)
                noise.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x * y) % 256));
        ASSERT_TRUE(noise.save(cutPng, "PNG"));
        QFile f(cutPng);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(f.size() / 2));
    }
    request.Photos.insert(0, cutPng);
    request.Layouts = {QStringLiteral("{layout}\\two_photos")};
    request.FirstPage = 1;
    request.LastPage = 1;
    ASSERT_TRUE(edit->AutoFill(request));
    EXPECT_EQ(filledOf(1, 1), "photo0 photo2");
    EXPECT_EQ(request.Refused, 2);
    for (const auto& o : edit->DoublePages[1]->RightPage->Objects)
        EXPECT_FALSE(o->Warnings.Contains(wlIntegrity));
}

TEST_F(AutoFill, SidesAndDoublePageSteps)
{
    struct Case {
        const char* style;
        int first, last;
        bool doubleSteps;
        int side;
        // which pages of double pages 1 to 5 got a photo: "left/right" per double page
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        // side 1 of a left-to-right book: the even pages only
        {"classic", 1, 6, false, 1, {"/-", "x/-", "x/-", "x/-", "-/-"}},
        // every page of the range
        {"classic", 1, 4, false, 0, {"/x", "x/x", "x/-", "-/-", "-/-"}},
        // pages 2 to 7 in double steps: double pages 2, 3 and 4, their left pages
        {"classic", 2, 7, true, 0, {"/-", "x/-", "x/-", "x/-", "-/-"}},
        // layout 1 numbers double pages from 0 (p div 2), not p div 2 + 1
        {"layflat", 2, 7, true, 0, {"x/-", "x/-", "x/-", "-/-", "-/-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.style) + " " + std::to_string(c.first) + "-"
            + std::to_string(c.last) + (c.doubleSteps ? " steps" : ""));
        edit = std::make_unique<TFBEdit>(&view);
        open(QString::fromLatin1(c.style), 24);
        TZTAutoFillData request;
        request.Photos = photos(10);
        request.Layouts = {QStringLiteral("{layout}\\one_photo")};
        request.FirstPage = c.first;
        request.LastPage = c.last;
        request.DoublePageSteps = c.doubleSteps;
        request.Side = std::uint8_t(c.side);
        ASSERT_TRUE(edit->AutoFill(request));
        for (int d = 1; d <= 5; ++d) {
            auto mark = [&](int side) {
                const std::string f = filledOf(d, side);
                return f.empty() ? std::string() : f.find("photo") != std::string::npos ? "x" : "-";
            };
            const bool single = edit->DoublePages[std::size_t(d)]->SinglePage != 0;
            const std::string got = single ? mark(0) + "/-" : mark(0) + "/" + mark(1);
            EXPECT_EQ(got, c.expected[std::size_t(d - 1)]) << "double page " << d;
        }
    }
}

TEST_F(AutoFill, RandomTemplatesMirrorsAndFrameOnly)
{
    open(QStringLiteral("classic"), 24);
    TZTAutoFillData request;
    request.Photos = photos(20);
    request.Backgrounds = {QStringLiteral("{background}\\sky"),
        QStringLiteral("{background}\\cream"), QStringLiteral("{background}\\white")};
    request.Layouts = {QStringLiteral("{layout}\\one_photo"),
        QStringLiteral("{layout}\\four_photos"), QStringLiteral("{layout}\\two_photos")};
    request.Mirror = 1;
    request.FirstPage = 2;
    request.LastPage = 5;
    ASSERT_TRUE(edit->AutoFill(request));
    // the fixed sequence 0, 1, 2, ... picks the background, then the layout of each page
    const char* backgrounds[] = {"sky", "white", "cream", "sky"};
    const char* layouts[] = {
        "photo0 photo1 photo2 photo3", "photo4", "photo5 photo6", "photo7 photo8 photo9 photo10"};
    for (int p = 2; p <= 5; ++p) {
        const TFBSinglePage& page = *edit->DoublePages[std::size_t(p / 2 + 1)]->Page(p % 2);
        EXPECT_TRUE(
            page.Objects.front()->GetValueUtf8("data").endsWith(QLatin1String(backgrounds[p - 2])))
            << p;
        EXPECT_EQ(page.Objects.front()->GetValue("alignment"), "1") << p;
        EXPECT_EQ(filled(page).toStdString(), layouts[p - 2]) << p;
    }

    // frame only: every photo of the range gets the frame, empty frames stay as they are
    TZTAutoFillData frames;
    frames.FrameOnly = true;
    frames.MaskFrame.Kind = mfFrame;
    frames.MaskFrame.FrameWidth = 3;
    frames.FirstPage = 3;
    frames.LastPage = 4;
    frames.ProgressBy = 2;
    QList<int> progress;
    edit->OnProgress = [&](TZTProject*, int percent) { progress << percent; };
    ASSERT_TRUE(edit->AutoFill(frames));
    int framed = 0;
    for (auto [doublePage, side] : {std::pair{2, 1}, std::pair{3, 0}, std::pair{3, 1}}) {
        edit->Navigate(doublePage, false);
        for (const auto& o : edit->DoublePages[std::size_t(doublePage)]->Page(side)->Objects)
            if (auto* image = dynamic_cast<TFBImageObject*>(o->Layer))
                framed += image->Settings().MaskFrame.Kind == mfFrame ? 1 : 0;
    }
    EXPECT_EQ(framed, 3); // pages 3 and 4, not page 5
    EXPECT_EQ(progress.last(), 100);
    EXPECT_EQ(progress.mid(0, progress.size() - 1).last(), 100);
}

TEST_F(AutoFill, OneUndoStepOrNone)
{
    open(QStringLiteral("classic"), 24);
    const QString before = QString::fromStdString(filledOf(2, 0) + "|" + filledOf(3, 0));
    TZTAutoFillData request;
    request.Photos = photos(12);
    request.Layouts = {QStringLiteral("{layout}\\four_photos")};
    request.FirstPage = 2;
    request.LastPage = 5;
    request.Undo = true;
    request.UndoFirst = 2;
    request.UndoLast = 3;
    ASSERT_TRUE(edit->AutoFill(request));
    EXPECT_EQ(filledOf(3, 0), "photo8 photo9 photo10 photo11"); // page 4: the photos ran out
    EXPECT_EQ(edit->UndoState, 1);
    EXPECT_EQ(edit->UndoNesting, 0);
    edit->Undo();
    EXPECT_EQ(QString::fromStdString(filledOf(2, 0) + "|" + filledOf(3, 0)), before);

    // without undo: the fill is not offered for undo, nor is the step before it
    edit->ApplyLayout(QStringLiteral("{layout}\\one_photo"), edit->DoublePages[5]->LeftPage.get());
    EXPECT_EQ(edit->UndoState, 1);
    request.Photos = photos(2);
    request.Undo = false;
    ASSERT_TRUE(edit->AutoFill(request));
    EXPECT_EQ(edit->UndoState, 0);
    EXPECT_EQ(edit->UndoNesting, 0);

    // a range with no pages in it, or beyond the book, fills nothing and divides by nothing
    request.Photos = photos(2);
    request.ProgressBy = 1;
    edit->OnProgress = [](TZTProject*, int percent) { EXPECT_GE(percent, 0); };
    for (auto [first, last] : {std::pair{5, 4}, std::pair{40, 60}}) {
        request.FirstPage = first;
        request.LastPage = last;
        ASSERT_TRUE(edit->AutoFill(request));
        EXPECT_EQ(request.Photos.size(), 2);
    }
}

TEST_F(AutoFill, PageNumbersByLayout)
{
    struct Case {
        const char* style;
        int pages;
        bool rightToLeft;
        std::vector<std::tuple<int, int, int>> map; // page, double page, side (-1: none)
    };
    const Case cases[] = {
        {"classic", 24, false,
            {{0, 0, 0}, {1, 1, 1}, {2, 2, 0}, {3, 2, 1}, {23, 12, 1}, {24, 13, 0}, {25, -1, 0},
                {-1, -1, 0}}},
        // a book read from right to left exchanges the sides of its middle pages only
        {"classic", 24, true, {{1, 1, 1}, {2, 2, 1}, {3, 2, 0}, {24, 13, 0}}},
        {"layflat", 20, false, {{1, 0, 0}, {2, 1, 0}, {3, 1, 1}, {19, 9, 1}, {20, 10, 0}}},
        {"calendar", 12, false, {{0, 0, 0}, {12, 12, 0}, {13, -1, 0}}},
        {"cards", 10, false, {{0, -1, 0}, {1, 0, 0}, {10, 9, 0}, {11, -1, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.style) + (c.rightToLeft ? " right to left" : ""));
        edit = std::make_unique<TFBEdit>(&view);
        edit->RightToLeftBook = c.rightToLeft;
        open(QString::fromLatin1(c.style), c.pages);
        for (auto [number, doublePage, side] : c.map) {
            TFBSinglePage* page = edit->AutoFillPageByNumber(number);
            if (doublePage < 0) {
                EXPECT_EQ(page, nullptr) << number;
                continue;
            }
            ASSERT_NE(page, nullptr) << number;
            EXPECT_EQ(edit->CurrentIndex, doublePage) << number;
            EXPECT_EQ(page, edit->DoublePages[std::size_t(doublePage)]->Page(side)) << number;
        }
    }
}

} // namespace
} // namespace albumen::test
