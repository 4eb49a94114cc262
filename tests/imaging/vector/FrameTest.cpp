/*
 * Checks frames and decoration lists from the outside, through pixels and loaded fields. A drawing
 * is packed into a frame file or given as plain text, the frame gets its rectangle, stroke width
 * and colour, and ApplyTo then works on a bitmap filled with known colours. The tests count or
 * probe the resulting pixels, which end up cleared, in the band colour or still showing the photo.
 * Further tests feed damaged files, which must raise EFrameError, and ini-style shape lists, whose
 * pictures are looked up beside the list file.
 */
#include "foundation/crypto/EditionKeys.h"
#include "foundation/crypto/PC1.h"
#include "imaging/vector/ZTBorderEffects.h"

#include "TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace albumen;

namespace {

// Opaque, and different from both 0 and Gold, because count() tells pixels apart by exact value
// alone.
constexpr Color32 Photo = 0xFF3366CCu;
constexpr Color32 Gold = 0xFFFFD700u;

// The file is closed when f goes out of scope, so its bytes are on disk by the time the caller
// opens the returned full path.
QString writeFrameFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    QFile f(dir.filePath(name));
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return f.fileName();
}

struct Counts {
    int transparent = 0, band = 0, photo = 0, other = 0;
};

// Puts each pixel into exactly one class, so the four numbers add up to the area. Matching is
// exact: a pixel blended at a smoothed edge equals none of the known colours and lands in other.
Counts count(const Bitmap32& b, Color32 band)
{
    Counts c;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            const Color32 p = b.pixel(x, y);
            if (p == 0)
                ++c.transparent;
            else if (p == band)
                ++c.band;
            else if (p == Photo)
                ++c.photo;
            else
                ++c.other;
        }
    return c;
}

Bitmap32 photo(int w, int h)
{
    Bitmap32 b(w, h);
    b.image().fill(Photo);
    return b;
}

} // namespace

TEST(Frames, StrokeModeOnAThousandByEightHundredPhoto)
{
    QTemporaryDir dir;
    // A rectangle outline and a solid corner piece (id "1"), centred on the origin.
    const QString file = writeFrameFile(dir, QStringLiteral("classic.image"),
        PackFrameFile(
            "<svg><rendering width=\"100\" height=\"80\" mode=\"stroke\" smoothing=\"1\"/>"
            "<rect x=\"-45\" y=\"-35\" width=\"90\" height=\"70\"/>"
            "<rect id=\"1\" x=\"-45\" y=\"-35\" width=\"10\" height=\"10\"/></svg>"));
    auto frame = TZTFrame::CreateFromFile(file);
    EXPECT_TRUE(frame->StrokeMode);
    EXPECT_EQ(frame->GetRenderSize(), QRect(0, 0, 100, 80));
    // FrameRect, StrokeWidth and FrameColor have to be set before ApplyTo, which scales the 100 x
    // 80 drawing to this rectangle.
    frame->FrameRect = Rect(0, 0, 1000, 800);
    frame->StrokeWidth = 10;
    frame->FrameColor = Gold;
    Bitmap32 b = photo(1000, 800);
    ASSERT_TRUE(frame->ApplyTo(b));
    const Counts c = count(b, Gold);
    EXPECT_EQ(c.other, 0); // every mask pixel is exactly 0, red or green: nothing smoothed
    // Scaled by 990 / 100.5 across and 790 / 80.5 down about (500, 400): the outline runs
    // from about 56.7 to 943.3 and 56.5 to 743.5, the band 10 pixels wide on it, and the
    // corner piece 98.5 x 98.1 pixels solid.
    EXPECT_EQ(b.pixel(20, 400), 0u);
    // The outline's left side lies at about 56.7 and the band reaches 5 pixels to each side of it,
    // from about 51.7 to 61.7, so 56 is in the band and 20 is outside the frame.
    EXPECT_EQ(b.pixel(56, 400), Gold);
    EXPECT_EQ(b.pixel(500, 56), Gold);
    EXPECT_EQ(b.pixel(500, 400), Photo);
    EXPECT_EQ(b.pixel(100, 100), Gold); // inside the solid piece
    // The solid piece ends near 56.7 + 98.5 = 155.2, and half a band adds 5 more, so 170 is
    // already photo.
    EXPECT_EQ(b.pixel(170, 170), Photo);
    // The outer edge of the band, half a stroke beyond the outline, gives 896 x 696 = 623616
    // pixels inside, which leaves about 176384 cleared.
    const int outer = (948 - 52) * (748 - 52);
    EXPECT_NEAR(c.transparent, 1000 * 800 - outer, 3000);
    // 887 and 687 are the side lengths of the outline, so the band is 31480 pixels and the piece
    // 9604 more. They overlap at the corner, and the slack of 3000 takes that up.
    EXPECT_NEAR(c.band, 2 * 10 * (887 + 687) + 98 * 98, 3000);
    EXPECT_EQ(c.transparent + c.band + c.photo, 1000 * 800);
}

TEST(Frames, FillModeIsCentredOnItsRectangle)
{
    TZTFrame frame;
    // LoadFromText takes the plain drawing, without the packed file around it.
    frame.LoadFromText("<svg><rendering width=\"10\" height=\"10\" mode=\"fill\"/>"
                       "<rect x=\"-5\" y=\"-5\" width=\"10\" height=\"10\"/></svg>");
    EXPECT_FALSE(frame.StrokeMode);
    // The values are left, top, right and bottom edges: the 10 x 10 square is stretched to 200 x
    // 100, so x = 99 and x = 301 fall outside and are cleared.
    frame.FrameRect = Rect(100, 50, 300, 150);
    frame.StrokeWidth = 8;
    // The band replaces the photo and is not blended with it, so the translucent value must come
    // back unchanged, alpha included.
    frame.FrameColor = 0x80FF0000; // a translucent band
    Bitmap32 b = photo(400, 200);
    ASSERT_TRUE(frame.ApplyTo(b));
    EXPECT_EQ(frame.Pass, 1);
    EXPECT_EQ(b.pixel(99, 100), 0u);
    EXPECT_EQ(b.pixel(102, 100), 0x80FF0000u);
    EXPECT_EQ(b.pixel(200, 100), Photo);
    EXPECT_EQ(b.pixel(297, 100), 0x80FF0000u);
    EXPECT_EQ(b.pixel(301, 100), 0u);
    EXPECT_EQ(b.pixel(200, 53), 0x80FF0000u);
}

TEST(Frames, MaskMergeRule)
{
    Bitmap32 b = photo(3, 1);
    Bitmap32 mask(3, 1);
    // The mask is a code, not a picture: 0 clears the photo pixel, red puts the band colour there
    // and green keeps the photo.
    mask.setPixel(0, 0, 0);
    mask.setPixel(1, 0, 0xFFFF0000);
    mask.setPixel(2, 0, 0xFF00FF00);
    MergeFrameMask(b, mask, Gold);
    EXPECT_EQ(b.pixel(0, 0), 0u);
    EXPECT_EQ(b.pixel(1, 0), Gold);
    EXPECT_EQ(b.pixel(2, 0), Photo);
}

TEST(Frames, BrokenAndEmptyFramesLeaveThePhoto)
{
    QTemporaryDir dir;
    const QByteArray drawing = "<svg><rendering width=\"10\" height=\"10\" mode=\"stroke\"/>"
                               "<rect x=\"-5\" y=\"-5\" width=\"10\" height=\"10\"/></svg>";
    // "DATA" after another chunk is found all the same.
    QByteArray packed = PackFrameFile(drawing);
    // The chunks start at byte 10. The inserted one is a four-byte tag, a little-endian length of
    // 3 and three bytes of content; the size 11 is passed because the zero bytes would otherwise
    // end the literal.
    QByteArray withOther
        = packed.left(10) + QByteArray("INFO\x03\x00\x00\x00xyz", 11) + packed.mid(10);
    EXPECT_NO_THROW(
        TZTFrame::CreateFromFile(writeFrameFile(dir, QStringLiteral("other.image"), withOther)));

    // No "DATA", no "FRAM", a wrong key, no rendering size, nothing drawable: no frame.
    QByteArray wrongKey = packed.left(18);
    {
        // QBuffer needs a byte array it may change, hence the copy of the constant drawing. The
        // block ends both buffers before wrongKey is used again.
        QByteArray plain = drawing;
        QBuffer source(&plain);
        source.open(QIODevice::ReadOnly);
        QBuffer target(&wrongKey);
        target.open(QIODevice::Append);
        PC1EncryptStream(source, target, plain.size(), "not-the-key");
    }
    // The rendering size is tested twice, once with no rendering element and once with a height of
    // 0. The index i appears in the file name and in the failure message, which identifies the
    // case.
    const QList<QByteArray> broken = {packed.left(10), "XXXX" + packed.mid(4), wrongKey,
        PackFrameFile("<svg><rect width=\"10\" height=\"10\"/></svg>"),
        PackFrameFile(
            "<svg><rendering width=\"10\" height=\"0\"/><rect width=\"10\" height=\"10\"/></svg>"),
        PackFrameFile("<svg><rendering width=\"10\" height=\"10\"/><g/><linearGradient/></svg>")};
    for (int i = 0; i < broken.size(); ++i)
        EXPECT_THROW(TZTFrame::CreateFromFile(
                         writeFrameFile(dir, QStringLiteral("b%1.image").arg(i), broken[i])),
            EFrameError)
            << i;

    // A frame that was never loaded reports false from ApplyTo and leaves all 10 x 10 pixels as
    // they were.
    TZTFrame empty;
    empty.FrameRect = Rect(0, 0, 10, 10);
    Bitmap32 b = photo(10, 10);
    EXPECT_FALSE(empty.ApplyTo(b));
    EXPECT_EQ(count(b, Gold).photo, 100);
}

TEST(Frames, ShapeListsOfDecorations)
{
    QTemporaryDir dir;
    QImage star(4, 4, QImage::Format_ARGB32);
    star.fill(0xFFFFFF00);
    // The format is named because Qt cannot derive it from the extension "image".
    star.save(dir.filePath(QStringLiteral("star.image")), "PNG");
    // A line holds the type, then a picture name or text, then corner positions. "0,2" must read
    // as 0.2 like a decimal point. Layer 0 names a picture that does not exist here and still gets
    // its path; layer 1 loads its picture and keeps the whole "star;caption here" as text; layer
    // 3, of type 7, is counted but has no picture.
    QByteArray ini
        = "[common]\r\ntype=decor\r\n[layers]\r\ncount=4\r\n"
          "0=2;leaf;0.1;0,2;0.9;0.8\r\n1=3;star;caption here\r\n2=0;plain text\r\n3=7;x\r\n";
    const QString file = writeFrameFile(dir, QStringLiteral("flowers.data"), ini);
    TZTMultiShape list;
    ASSERT_TRUE(LoadShapeList(file, list));
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Shapes[0].Type, 2);
    EXPECT_EQ(list.Shapes[0].PictureFile, dir.filePath(QStringLiteral("leaf.image")));
    EXPECT_FLOAT_EQ(list.Shapes[0].X1, 0.1f);
    EXPECT_FLOAT_EQ(list.Shapes[0].Y1, 0.2f);
    EXPECT_FLOAT_EQ(list.Shapes[0].X2, 0.9f);
    EXPECT_FLOAT_EQ(list.Shapes[0].Y2, 0.8f);
    EXPECT_EQ(list.Shapes[1].Picture.size(), QSize(4, 4));
    EXPECT_EQ(list.Shapes[1].Text, QStringLiteral("star;caption here"));
    EXPECT_EQ(list.Shapes[2].Text, QStringLiteral("plain text"));
    EXPECT_TRUE(list.Shapes[3].Picture.isNull());

    // A damaged count reads no further than the cap.
    writeFrameFile(dir, QStringLiteral("huge.data"), "[layers]\r\ncount=2000000000\r\n0=0;a\r\n");
    ASSERT_TRUE(LoadShapeList(dir.filePath(QStringLiteral("huge.data")), list));
    EXPECT_EQ(list.Count(), MaximumShapeLayers);
    FreeShapeList(list);
    EXPECT_EQ(list.Count(), 0);
}

TEST(Frames, SampleEffectsAreTheirPackedDrawings)
{
    const QString root = test::sourceDir();
    const QString effects = root + QStringLiteral("/data/edition/lib/effects/");
    // Four columns of 420 pixels, each a 400 x 300 picture with a margin of 10 on both sides. A
    // fifth sample needs a wider sheet.
    Bitmap32 sheet(4 * 420, 320);
    sheet.image().fill(0xFFFFFFFF);
    // Classic and the simple band reach into the corners; the oval and the round corners
    // cut them away.
    struct Sample {
        const char* name;
        std::uint32_t corner;
    };
    int column = 0;
    for (const Sample& sample : {Sample{"classic", Gold}, Sample{"wave", 0u},
             Sample{"simple", Gold}, Sample{"rounded", 0u}}) {
        const QString name = QLatin1String(sample.name);
        QFile source(root + QStringLiteral("/data/frames/") + name + QStringLiteral(".svg"));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        QFile packed(effects + name + QStringLiteral(".image"));
        ASSERT_TRUE(packed.open(QIODevice::ReadOnly));
        // Packing is deterministic: the stored file is exactly the drawing's frame file.
        EXPECT_EQ(packed.readAll(), PackFrameFile(source.readAll())) << name.toStdString();

        auto frame = TZTFrame::CreateFromFile(effects + name + QStringLiteral(".image"));
        Bitmap32 b(400, 300);
        // No channel of this gradient exceeds 200 while Gold has a red of 255, so each Gold pixel
        // counted later comes from the band.
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x)
                b.setPixel(x, y, color32(40 + x / 3, 90 + y / 4, 200 - x / 4));
        frame->FrameRect = Rect(0, 0, 400, 300);
        frame->StrokeWidth = 12;
        frame->FrameColor = Gold;
        ASSERT_TRUE(frame->ApplyTo(b));
        EXPECT_EQ(b.pixel(3, 3), sample.corner) << sample.name;
        EXPECT_EQ(b.pixel(200, 150) >> 24, 255u);
        const Counts c = count(b, Gold);
        EXPECT_GT(c.band, 3000) << name.toStdString();
        QPainter painter(&sheet.image());
        // column places the picture and also counts the samples, which the comparison with the
        // folder after the loop relies on.
        painter.drawImage(10 + column++ * 420, 10, b.image());
    }
    // A drawing added to data/frames is added to this list as well.
    EXPECT_EQ(
        QDir(root + QStringLiteral("/data/frames")).entryList({QStringLiteral("*.svg")}).size(),
        column);
    TZTMultiShape garland;
    ASSERT_TRUE(LoadShapeList(effects + QStringLiteral("garland.data"), garland));
    EXPECT_EQ(garland.Count(), 3);
    EXPECT_EQ(garland.Shapes[1].PictureFile, effects + QStringLiteral("garland.image"));
    // The sheet is saved for viewing when the variable is set; no check depends on it.
    const QString shots = qEnvironmentVariable("ALBUMEN_SCREENSHOT_DIR");
    if (!shots.isEmpty())
        sheet.image().save(shots + QStringLiteral("/sample-frames.png"));
}
