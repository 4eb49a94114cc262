#include "imaging/vector/SVGImage.h"
#include "platform/imageview/GridLayer.h"

#include "ImageObjectFixture.h"
#include "ProfiledJpeg.h"
#include "TestSupport.h"

#include <QBuffer>

namespace albumen::test {
namespace {

class BackgroundObject : public ImageObjectFixture {
protected:
    void SetUp() override
    {
        ImageObjectFixture::SetUp();
        library = temp.filePath(QStringLiteral("library"));
        QDir().mkpath(library + QStringLiteral("/background"));
        QDir().mkpath(library + QStringLiteral("/elsewhere"));
        RegisterVirtualPath(QStringLiteral("mylib"), library);
    }

    void writeLibraryPicture(const QString& relative, const QImage& image)
    {
        ASSERT_TRUE(image.save(library + u'/' + relative + QStringLiteral(".image"), "JPG", 95));
    }
    void writeText(const QString& file, const QByteArray& text)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    TFBBackgroundObject* background(TFBSinglePage& page, const QByteArray& data,
        const QByteArray& type = "lib", std::uint8_t mode = dmWorkspace)
    {
        TFBObjectIni* keys = addObject(page, otBackground, "108;151.5;216;303;0");
        keys->SetValue("type", type);
        if (!data.isEmpty())
            keys->SetValue("data", data);
        auto* layer = static_cast<TFBBackgroundObject*>(
            CreateLayoutObject<TFBBackgroundObject>(&edit, mode, &view.Layers(), keys));
        if (IsLinkedDisplayMode(mode))
            keys->Layer = layer;
        return layer;
    }

    Color32 centreOf(TFBBackgroundObject* b)
    {
        const Bitmap32 buffer = paint();
        const QPoint c = b->GetScreenRect().center();
        return buffer.pixel(c.x(), c.y());
    }

    QString library;
};

QImage filled(int w, int h, QColor c)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(c);
    return image;
}

TEST_F(BackgroundObject, LibraryPicturesAreFoundThroughVariantsAndLinks)
{
    writeLibraryPicture(QStringLiteral("background/sea"), filled(60, 80, Qt::blue));
    writeLibraryPicture(QStringLiteral("elsewhere/dune_de"), filled(60, 80, Qt::yellow));
    writeLibraryPicture(QStringLiteral("elsewhere/dune"), filled(60, 80, Qt::red));
    QDir().mkpath(library + QStringLiteral("/linked"));
    // the link names its folder with a line end and Windows separators
    writeText(library + QStringLiteral("/linked/link"), "  {mylib}\\elsewhere\r\n");
    QDir().mkpath(library + QStringLiteral("/broken"));
    writeText(library + QStringLiteral("/broken/link"), "{mylib}\\missing\n");
    QDir().mkpath(library + QStringLiteral("/under_score"));
    struct Case {
        const char* name;
        const char* found; // relative to the library, empty for none
    };
    const Case cases[] = {
        {"{mylib}\\background\\sea", "background/sea"},
        {"{mylib}\\background\\sea_de", "background/sea"}, // the common picture
        {"{mylib}\\background\\sea_de_ch", ""}, // cut at the last "_" only
        {"{mylib}\\background\\lake", ""}, // no "_": no fall-back
        {"{mylib}\\linked\\dune_de", "elsewhere/dune_de"},
        {"{mylib}\\linked\\dune_fr", "elsewhere/dune"},
        {"{mylib}\\broken\\dune", ""}, // a link to a missing folder finds nothing
        // the fall-back acts on the file name, never on a folder holding "_"
        {"{mylib}\\under_score\\plain", ""},
    };
    for (const Case& c : cases) {
        const QString found = ResolveLibraryPicture(QString::fromLatin1(c.name));
        const QString want = *c.found
            ? QDir(library).filePath(QString::fromLatin1(c.found)) + QStringLiteral(".image")
            : QString();
        EXPECT_EQ(QDir::cleanPath(found), QDir::cleanPath(want)) << c.name;
    }
    // a language variant on the page shows the common picture
    TFBBackgroundObject* b = background(left(), "{mylib}\\linked\\dune_it");
    EXPECT_TRUE(dynamic_cast<TFBBackgroundRendererBmp*>(b->Renderer()));
    EXPECT_TRUE(near(centreOf(b), 0xFFFF0000u));
    EXPECT_EQ(left().Template, QStringLiteral("{mylib}\\linked\\dune_it"));
}

TEST_F(BackgroundObject, RendererFollowsTypeAndFileKind)
{
    // a user's PNG picture: its copy is no JPEG, yet the cache's picture is shown
    const QString id = QStringLiteral("bgpng");
    ASSERT_TRUE(filled(40, 30, Qt::green).save(homeFile(id + QStringLiteral(".image")), "PNG"));
    {
        TZTImageCache cache(1, homeFile(id + QStringLiteral(".cac")), 90);
        cache.FullBitmap = Bitmap32(filled(40, 30, QColor(0, 200, 0)));
        cache.CacheKey.clear();
        ASSERT_TRUE(cache.Save());
    }
    TFBObjectIni* keys = addObject(left(), otBackground, "108;151.5;216;303;0", {}, id);
    keys->SetValue("type", "image");
    keys->SetValue("data", "{home}\\bgpng");
    auto* user = static_cast<TFBBackgroundObject*>(
        CreateLayoutObject<TFBBackgroundObject>(&edit, dmWorkspace, &view.Layers(), keys));
    keys->Layer = user;
    EXPECT_TRUE(dynamic_cast<TFBBackgroundRendererBmp*>(user->Renderer()));
    EXPECT_TRUE(near(centreOf(user), 0xFF00C800u, 4));
    // 40 pixels over a 216 mm page: far below 150 dpi
    EXPECT_TRUE(keys->Warnings.Contains(wlBadRes));
    dropLayers();

    // a missing user picture ends the load, and the page says its picture cannot be shown
    TFBBackgroundObject* missing = background(left(), "{home}\\nothing", "customimage");
    EXPECT_FALSE(missing->LoadFromIni(QString()));
    EXPECT_TRUE(missing->PictureRefused());

    // library files that are neither JPEG nor a drawing show white, a "CLP " file too
    writeText(library + QStringLiteral("/background/clip.image"), QByteArray("CLP \x01\x02", 6));
    TFBBackgroundObject* clip = background(left(), "{mylib}\\background\\clip");
    EXPECT_EQ(typeid(*clip->Renderer()), typeid(TFBBackgroundRendererBase));
    EXPECT_EQ(centreOf(clip), Color32White);
    dropLayers();

    // a drawing: recognised by its XML prolog, kept in the cache in the compact form
    writeText(library + QStringLiteral("/background/vector.image"),
        "<?xml version=\"1.0\"?>\n<svg width=\"100\" height=\"100\">"
        "<rect x=\"0\" y=\"0\" width=\"100\" height=\"100\" style=\"fill:#0000ff\"/></svg>");
    TFBBackgroundObject* vector = background(left(), "{mylib}\\background\\vector");
    auto* renderer = dynamic_cast<TFBBackgroundRendererVector*>(vector->Renderer());
    ASSERT_TRUE(renderer);
    EXPECT_FALSE(renderer->Document().IsEmpty());
    const QString cache = homeFile(vector->KeyStore()->Id + QStringLiteral(".cac"));
    EXPECT_TRUE(QFileInfo::exists(cache));
    TSVGImage compact;
    compact.LoadCompactFromFile(cache);
    EXPECT_EQ(compact.Objects.size(), renderer->Document().Objects.size());
    // the drawing engine may not draw yet: then the page is white under it
    QImage probe(10, 10, QImage::Format_ARGB32);
    probe.fill(Qt::white);
    {
        QPainter painter(&probe);
        painter.scale(0.1, 0.1);
        compact.Render(painter);
    }
    const Color32 expected = probe.pixel(5, 5);
    EXPECT_TRUE(near(centreOf(vector), expected, 8)) << std::hex << expected;
    // "<svg" without a prolog is a drawing as well
    writeText(library + QStringLiteral("/background/bare.image"), "  <svg width=\"10\"></svg>");
    EXPECT_EQ(SniffBackgroundFile(library + QStringLiteral("/background/bare.image")),
        BackgroundFileKind::Vector);
}

TEST_F(BackgroundObject, DoublePagePicturesSplitAndMirror)
{
    // 400 x 200 pixels over two pages of 216 x 303 mm: each half is 143 pixels wide
    QImage wide(400, 200, QImage::Format_RGB32);
    {
        QPainter painter(&wide);
        painter.fillRect(0, 0, 200, 200, Qt::red);
        painter.fillRect(200, 0, 200, 200, Qt::blue);
    }
    writeLibraryPicture(QStringLiteral("background/wide"), wide);
    TFBObjectIni* keys = addObject(left(), otBackground, "108;151.5;216;303;0");
    keys->SetValue("data", "{mylib}\\background\\wide");
    keys->SetValue("single", "0");
    keys->SetValue("double", "1");
    auto* b = static_cast<TFBBackgroundObject*>(
        CreateLayoutObject<TFBBackgroundObject>(&edit, dmWorkspace, &view.Layers(), keys));
    keys->Layer = b;
    // the older key: a left-hand page shows the left part
    EXPECT_EQ(keys->GetValue("split"), QByteArray("1"));
    EXPECT_EQ(keys->GetValue("type"), QByteArray("lib"));
    auto* renderer = dynamic_cast<TFBBackgroundRendererBmp*>(b->Renderer());
    ASSERT_TRUE(renderer);
    EXPECT_EQ(renderer->Picture().width(), 143);
    EXPECT_TRUE(near(centreOf(b), 0xFFFF0000u));
    b->Mirror(1);
    EXPECT_EQ(keys->GetValue("split"), QByteArray("3"));
    EXPECT_EQ(keys->GetValue("alignment"), QByteArray("1"));
    EXPECT_TRUE(near(centreOf(b), 0xFF0000FFu));
    b->Mirror(1);
    EXPECT_EQ(keys->GetValue("split"), QByteArray("1"));
    EXPECT_EQ(keys->GetValue("alignment"), QByteArray("0"));
    // a page wider than the picture's half keeps the whole picture instead of reading past it
    left().Width = 900;
    b->LoadFromIni(QString());
    EXPECT_EQ(dynamic_cast<TFBBackgroundRendererBmp*>(b->Renderer())->Picture().width(), 400);
    left().Width = 216;

    // reset: the template's background, the double-page keys gone
    left().DefaultTemplate = QStringLiteral("{mylib}\\background\\wide");
    keys->SetValue("clip", "1");
    left().Template = QStringLiteral("other");
    EXPECT_FALSE(b->IsEmpty());
    b->Reset();
    EXPECT_FALSE(keys->HasKey("double"));
    EXPECT_FALSE(keys->HasKey("clip"));
    EXPECT_EQ(keys->GetValue("split"), QByteArray("0"));
    EXPECT_TRUE(b->IsEmpty());
    EXPECT_EQ(b->GetStatusText(), QStringLiteral(" ; ; ;"));
}

TEST_F(BackgroundObject, UserPictureResolutionAgainstThePageWidth)
{
    struct Case {
        int width, height;
        bool low, bad;
        int profileBytes; // a colour profile before the frame header
    };
    // 210 x 297 mm page: 2480 x 3508 pixels are 300 dpi
    const Case cases[] = {{2480, 3508, false, false, 0}, {1654, 2339, true, false, 0},
        {1000, 1400, false, true, 0}, {1000, 1400, false, true, 1200 * 1024}};
    left().Width = 210;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " profile " << c.profileBytes);
        TFBObjectIni* keys = addObject(left(), otBackground, "105;148.5;210;297;0");
        // only the header is read for the size
        QImage image(c.width, c.height, QImage::Format_RGB32);
        image.fill(Qt::white);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
        ASSERT_TRUE(image.save(&buffer, "JPG", 50));
        QFile file(homeFile(keys->Id + QStringLiteral(".image")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.profileBytes > 0 ? JpegWithLargeColourProfile(jpeg, c.profileBytes) : jpeg);
        file.close();
        TZTImageCache cache(1, homeFile(keys->Id + QStringLiteral(".cac")), 90);
        cache.FullBitmap = Bitmap32(filled(20, 28, Qt::white));
        ASSERT_TRUE(cache.Save());
        keys->SetValue("type", "image");
        keys->SetValueUtf8("data", QStringLiteral("{home}\\") + keys->Id);
        keys->Layer
            = CreateLayoutObject<TFBBackgroundObject>(&edit, dmWorkspace, &view.Layers(), keys);
        EXPECT_EQ(keys->Warnings.Contains(wlLowRes), c.low);
        EXPECT_EQ(keys->Warnings.Contains(wlBadRes), c.bad);
    }
}

// The sample edition's pictures on a double page: a background found through the shared
// "link", the German variant of a greeting background, and photos with the edition's
// classic frame, its round and soft square masks, two turned. Written as
// build/tests/document/shots/BackgroundObject.SampleEditionDoublePageScreenshot/page.png.
TEST_F(BackgroundObject, SampleEditionDoublePageScreenshot)
{
    const QString edition = sourceDir() + QStringLiteral("/data/edition/lib");
    RegisterVirtualPath(QStringLiteral("libroot"), edition);
    RegisterVirtualPath(QStringLiteral("lib"), edition + QStringLiteral("/00/1"));
    auto place = [&](TFBSinglePage& page, const QByteArray& data) {
        TFBObjectIni* keys = addObject(page, otBackground, "108;151.5;216;303;0");
        keys->SetValue("data", data);
        return static_cast<TFBBackgroundObject*>(
            CreateLayoutObject<TFBBackgroundObject>(&edit, dmPreview, &view.Layers(), keys));
    };
    TFBBackgroundObject* marble = place(left(), "{lib}\\background\\shared\\marble");
    TFBBackgroundObject* greeting = place(right(), "{lib}\\background\\greeting_de");
    ASSERT_TRUE(dynamic_cast<TFBBackgroundRendererBmp*>(marble->Renderer()));
    ASSERT_TRUE(dynamic_cast<TFBBackgroundRendererBmp*>(greeting->Renderer()));

    auto gradientPhoto = [&](const QString& name, QColor a, QColor b, int w, int h) {
        QImage image(w, h, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient g(0, 0, w, h);
        g.setColorAt(0, a);
        g.setColorAt(1, b);
        painter.fillRect(image.rect(), g);
        painter.setBrush(QColor(255, 255, 255, 160));
        painter.drawEllipse(QPoint(w / 3, h / 3), w / 8, w / 8);
        painter.end();
        return writePhoto(name, image, "JPG");
    };
    auto photoObject = [&](TFBSinglePage& page, const QByteArray& position, const QString& file,
                           std::uint8_t mask, const char* effect) {
        TFBImageObject* o = imageObject(page, position, dmPreview);
        o->AssignFile(file);
        if (mask != mfNone) {
            TMaskFrameData data;
            data.Kind = mask;
            data.EffectName = QString::fromLatin1(effect);
            o->SetMaskFrame(data);
        }
        EXPECT_FALSE(o->IsEmpty());
        return o;
    };
    TFBImageObject* framed = photoObject(left(), "70;90;90;70;0",
        gradientPhoto(
            QStringLiteral("a.jpg"), QColor(30, 80, 160), QColor(220, 120, 40), 1600, 1200),
        mfFrame, "classic");
    photoObject(left(), "150;200;90;90;0",
        gradientPhoto(
            QStringLiteral("b.jpg"), QColor(20, 140, 70), QColor(240, 230, 120), 1200, 1200),
        mfRoundMask, "round");
    photoObject(right(), "80;190;100;75;-8",
        gradientPhoto(
            QStringLiteral("c.jpg"), QColor(150, 30, 90), QColor(250, 200, 210), 1600, 1200),
        mfSquareMask, "softsquare");
    photoObject(right(), "150;95;70;90;12",
        gradientPhoto(
            QStringLiteral("d.jpg"), QColor(60, 60, 60), QColor(200, 220, 240), 900, 1200),
        mfNone, "");
    const Bitmap32 buffer = paint();
    // the frame is drawn into the photo's draw picture: its edge differs from the photo
    const Bitmap32& withFrame = framed->DrawPicture();
    const Bitmap32& plain = framed->Cache().FilteredBitmap;
    ASSERT_EQ(withFrame.width(), plain.width());
    const int y = withFrame.height() / 2;
    EXPECT_NE(withFrame.pixel(3, y), plain.pixel(3, y));
    EXPECT_EQ(withFrame.pixel(withFrame.width() / 2, y), plain.pixel(plain.width() / 2, y));
    // both backgrounds cover their pages: no white left in their middles
    for (TFBBackgroundObject* b : {marble, greeting}) {
        const QRect r = b->GetScreenRect();
        EXPECT_NE(buffer.pixel(r.left() + 5, r.bottom() - 5), Color32White);
    }
    const QString name = OwnTestFolder(QStringLiteral("shots")) + QStringLiteral("/page.png");
    ASSERT_TRUE(buffer.toImage().save(name));
}

// The grid lies on the background of the workspace, inside the current page's placing
// area; previews and renders get none.
TEST_F(BackgroundObject, GridIsPaintedOverTheWorkspaceBackgroundOnly)
{
    auto* grid = new GridLayer(&view.Layers()); // owned by the view
    grid->SetVisible(false);
    grid->SetSpacing(20);
    grid->SetColor(0, 0xFFFF0000u);
    for (const std::uint8_t mode : {dmWorkspace, dmPreview}) {
        SCOPED_TRACE(int(mode));
        TFBBackgroundObject* b = background(left(), "{mylib}\\background\\none", "lib", mode);
        b->GridLayer = grid;
        Bitmap32 buffer(view.Width(), view.Height());
        buffer.clear(0xFF000000u);
        b->Paint(buffer);
        const TFBPageGeometry g = edit.GetPageGeometry();
        const QRect page = QRectF(QPointF(g.OffsetX, g.OffsetY) * 72 / 25.4,
            QPointF(g.OffsetX + g.Width, g.OffsetY + g.Height) * 72 / 25.4)
                               .toAlignedRect();
        int red = 0, redOutside = 0;
        for (int y = 0; y < buffer.height(); ++y)
            for (int x = 0; x < buffer.width(); ++x)
                if (buffer.pixel(x, y) == 0xFFFF0000u)
                    (page.contains(x, y) ? red : redOutside)++;
        EXPECT_EQ(red > 0, mode == dmWorkspace);
        EXPECT_EQ(redOutside, 0);
        // a missing library picture without a fall-back paints the page white
        const QPoint inside = b->GetScreenRect().center() + QPoint(3, 3);
        EXPECT_TRUE(buffer.pixel(inside.x(), inside.y()) == Color32White
            || buffer.pixel(inside.x(), inside.y()) == 0xFFFF0000u);
        dropLayers();
    }
}

} // namespace
} // namespace albumen::test
