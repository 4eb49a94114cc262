#include "imaging/photo/ImageFileFormats.h"
#include "imaging/photo/PictureLoaders.h"
#include "imaging/photo/ZTImageTools.h"

#include "Magick.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>

using namespace albumen;
using albumen::test::identify;
using albumen::test::largestDifference;
using albumen::test::magickRgba;
using albumen::test::runConvert;

namespace {

// A 9 x 6 picture with four different corners, so flips and channel swaps show.
class GeneratedFixtures : public ::testing::Test {
protected:
    void SetUp() override
    {
        ALBUMEN_REQUIRE_MAGICK();
        ASSERT_TRUE(dir.isValid());
        base = path("base.png");
        runConvert({"-size", "9x6", "xc:", "-sparse-color", "bilinear",
            "0,0 red 8,0 lime 0,5 blue 8,5 white", "-depth", "8", base});
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    QString make(const QString& name, const QStringList& options)
    {
        runConvert(QStringList{base} + options + QStringList{path(name)});
        return path(name);
    }
    static QStringList withAlpha()
    {
        return {"-alpha", "set", "-channel", "A", "-fx", "i/8", "+channel"};
    }

    QTemporaryDir dir;
    QString base;
};

struct Variant {
    const char* name;
    QStringList options;
};

// Loads a file and checks size and pixels against ImageMagick's reading of it.
// TGA files go through -auto-orient: ImageMagick keeps their scan order as an orientation
// tag instead of applying it.
void expectLikeMagick(const QString& file, int tolerance, QStringList magickOptions = {})
{
    if (file.endsWith(".tga"))
        magickOptions.append("-auto-orient");
    SCOPED_TRACE(file.toStdString());
    Bitmap32 bitmap;
    ASSERT_NO_THROW(LoadBitmap32FromFile(bitmap, file));
    const QStringList id = identify(file).split(' ');
    ASSERT_GE(id.size(), 3);
    EXPECT_EQ(bitmap.width(), id[1].toInt());
    EXPECT_EQ(bitmap.height(), id[2].toInt());
    EXPECT_EQ(GetImageDimensions(file), QSize(id[1].toInt(), id[2].toInt()));
    EXPECT_LE(largestDifference(bitmap, magickRgba(file, magickOptions)), tolerance);
}

} // namespace

TEST_F(GeneratedFixtures, PsdInEveryModeWeRead)
{
    const Variant variants[] = {
        {"raw.psd", {"-type", "TrueColor", "-compress", "None"}},
        {"packbits.psd", {"-type", "TrueColor", "-compress", "RLE"}},
        {"grey.psd", {"-colorspace", "Gray", "-type", "Grayscale"}},
    };
    for (const Variant& v : variants)
        expectLikeMagick(make(v.name, v.options), 0);

    // A translucent composite is stored blended over white, and readers take the white back
    // out: c = (c - (255 - a)) x 255 / a. ImageMagick writes its composite unblended (its
    // source pixels as they are) and garbles it when it reads it back, so the stored pixels
    // are the oracle, passed through that rule. (ImageMagick rounds the fractional alpha of
    // its own source once more when it writes it, so the alpha may differ by one level; the
    // rule is applied with the alpha we read.)
    const QString alpha = make("alpha.psd", withAlpha() + QStringList{"-type", "TrueColorAlpha"});
    Bitmap32 translucent;
    LoadBitmap32FromFile(translucent, alpha);
    const QByteArray stored
        = runConvert(QStringList{base} + withAlpha() + QStringList{"-depth", "8", "rgba:-"});
    ASSERT_EQ(stored.size(), qsizetype(translucent.width()) * translucent.height() * 4);
    const auto* p = reinterpret_cast<const unsigned char*>(stored.constData());
    for (int y = 0; y < translucent.height(); ++y)
        for (int x = 0; x < translucent.width(); ++x, p += 4) {
            const Color32 c = translucent.pixel(x, y);
            const int a = int(alphaOf(c));
            EXPECT_NEAR(a, p[3], 1) << x << "," << y;
            if (a == 0)
                continue;
            const int seen[3] = {int(redOf(c)), int(greenOf(c)), int(blueOf(c))};
            for (int k = 0; k < 3; ++k) {
                const double unmatted = std::max(0, p[k] - (255 - a)) * 255.0 / a;
                EXPECT_NEAR(seen[k], unmatted, 0.5 + 1e-9) << x << "," << y << " channel " << k;
            }
        }

    // ImageMagick cannot read back its own indexed PSD; the palette it wrote is the oracle.
    const QString indexed = make("indexed.psd", {"-colors", "8", "-type", "Palette"});
    Bitmap32 bitmap;
    LoadBitmap32FromFile(bitmap, indexed);
    EXPECT_LE(
        largestDifference(bitmap, runConvert({base, "-colors", "8", "-depth", "8", "rgba:-"})), 1);
}

TEST_F(GeneratedFixtures, CmykPsdIsDetectedAndRefused)
{
    const QString cmyk = make("cmyk.psd", {"-colorspace", "CMYK"});
    EXPECT_TRUE(identify(cmyk).endsWith("CMYK"));
    EXPECT_TRUE(IsCmykImage(cmyk));
    EXPECT_EQ(GetImageDimensions(cmyk), QSize(9, 6));
    Bitmap32 bitmap;
    try {
        LoadBitmap32FromFile(bitmap, cmyk);
        ADD_FAILURE() << "a CMYK document was decoded";
    } catch (const ImageFileError& e) {
        EXPECT_NE(std::string(e.what()).find("CMYK"), std::string::npos);
    }
    EXPECT_TRUE(bitmap.empty());
}

TEST_F(GeneratedFixtures, PcxVariants)
{
    const Variant variants[] = {
        {"palette.pcx", {"-type", "Palette"}},
        {"few.pcx", {"-colors", "3"}},
        {"rgb.pcx", {"-type", "TrueColor"}},
        {"rgbraw.pcx", {"-type", "TrueColor", "-compress", "None"}},
        {"rgba.pcx", GeneratedFixtures::withAlpha()},
    };
    for (const Variant& v : variants)
        expectLikeMagick(make(v.name, v.options), 0);
}

TEST_F(GeneratedFixtures, TgaVariantsWithAndWithoutFooter)
{
    const Variant variants[] = {
        {"rgb.tga", {"-type", "TrueColor", "-compress", "None"}},
        {"rgbrle.tga", {"-type", "TrueColor", "-compress", "RLE"}},
        {"rgba.tga", GeneratedFixtures::withAlpha() + QStringList{"-compress", "None"}},
        {"rgbarle.tga", GeneratedFixtures::withAlpha() + QStringList{"-compress", "RLE"}},
        {"grey.tga", {"-colorspace", "Gray", "-type", "Grayscale", "-compress", "None"}},
        {"greyrle.tga", {"-colorspace", "Gray", "-type", "Grayscale", "-compress", "RLE"}},
        {"mapped.tga", {"-colors", "8", "-type", "Palette", "-compress", "None"}},
        {"mappedrle.tga", {"-colors", "8", "-type", "Palette", "-compress", "RLE"}},
        {"topdown.tga", {"-orient", "TopLeft"}},
    };
    for (const Variant& v : variants) {
        const QString file = make(v.name, v.options);
        expectLikeMagick(file, 0);

        // The same picture with a version 2.0 footer appended reads the same.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const QByteArray plain = f.readAll();
        ASSERT_FALSE(plain.endsWith(QByteArray("TRUEVISION-XFILE.\0", 18)));
        f.write(QByteArray(8, '\0') + QByteArray("TRUEVISION-XFILE.\0", 18));
        f.close();
        expectLikeMagick(file, 0);
    }
}

// A photo's copy in a book is named "<id>.image" whatever it holds: a TGA there, which has no
// signature, is told by its header and opens as it does under its own name, in every type
// and scan order ImageMagick writes, raw and run-length coded, and as other programs write it.
TEST_F(GeneratedFixtures, TgaOpensByItsContentUnderAnyName)
{
    QStringList files;
    const Variant variants[] = {
        {"rgb.tga", {"-type", "TrueColor", "-compress", "None"}},
        {"rgbrle.tga", {"-type", "TrueColor", "-compress", "RLE"}},
        {"rgba.tga", GeneratedFixtures::withAlpha() + QStringList{"-compress", "None"}},
        {"rgbarletop.tga",
            GeneratedFixtures::withAlpha() + QStringList{"-compress", "RLE", "-orient", "TopLeft"}},
        {"grey.tga", {"-colorspace", "Gray", "-type", "Grayscale", "-compress", "None"}},
        {"greyrletop.tga",
            {"-colorspace", "Gray", "-type", "Grayscale", "-compress", "RLE", "-orient",
                "TopLeft"}},
        {"mapped.tga", {"-colors", "8", "-type", "Palette", "-compress", "None"}},
        {"mappedrle.tga", {"-colors", "8", "-type", "Palette", "-compress", "RLE"}},
        {"mappedtop.tga", {"-colors", "8", "-type", "Palette", "-orient", "TopLeft"}},
        {"rgbtop.tga", {"-type", "TrueColor", "-orient", "TopLeft"}},
    };
    for (const Variant& v : variants)
        files << make(v.name, v.options);
    const QString shared = test::sharedFixturesDir() + QStringLiteral("/images/tga");
    for (const QString& name : QDir(shared).entryList({"*.tga"}, QDir::Files))
        if (!name.contains(QLatin1String("truncated")))
            files << QDir(shared).filePath(name);

    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        QFile original(file);
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        const QByteArray bytes = original.readAll();
        EXPECT_EQ(imageKindOfContent(bytes), ImageKind::Tga);
        const QString copy = path(QStringLiteral("photo.image"));
        QFile::remove(copy);
        ASSERT_TRUE(QFile::copy(file, copy));
        EXPECT_EQ(ImageKindOfPicture(copy, bytes.left(64)), ImageKind::Tga);
        Bitmap32 named;
        LoadBitmap32FromFile(named, file);
        Bitmap32 content;
        ASSERT_NO_THROW(content = DecodeImageFile(copy, ImageKind::Jpeg));
        ASSERT_EQ(content.width(), named.width());
        ASSERT_EQ(content.height(), named.height());
        for (int y = 0; y < named.height(); ++y)
            ASSERT_EQ(std::memcmp(content.scanLine(y), named.scanLine(y), named.width() * 4u), 0)
                << "row " << y;
        EXPECT_EQ(ImageSizeOfFile(copy), QSize(named.width(), named.height()));
        EXPECT_TRUE(IsReadableImageFile(copy));
    }
}

TEST_F(GeneratedFixtures, TgaFooterCanSayTheAlphaMeansNothing)
{
    const QString file
        = make("rgba.tga", GeneratedFixtures::withAlpha() + QStringList{"-compress", "None"});
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const qint64 extension = f.size();
    QByteArray area(495, '\0');
    area[0] = char(0xEF); // the extension area's size, 495
    area[1] = char(0x01);
    area[494] = 0; // attributes type 0: no alpha data
    f.seek(extension);
    f.write(area);
    QByteArray footer(8, '\0');
    footer[0] = char(extension & 0xFF);
    footer[1] = char((extension >> 8) & 0xFF);
    f.write(footer + QByteArray("TRUEVISION-XFILE.\0", 18));
    f.close();
    Bitmap32 bitmap;
    LoadBitmap32FromFile(bitmap, file);
    ASSERT_EQ(bitmap.width(), 9);
    for (int x = 0; x < 9; ++x)
        EXPECT_EQ(alphaOf(bitmap.pixel(x, 0)), 255u);
}

TEST_F(GeneratedFixtures, JpegProgressiveAndCmyk)
{
    const QString progressive = make("progressive.jpg", {"-interlace", "Plane", "-quality", "95"});
    expectLikeMagick(progressive, 2);
    EXPECT_EQ(GetImageSize(progressive), "9x6");
    EXPECT_FALSE(IsCmykImage(progressive));

    const QString cmyk = make("cmyk.jpg", {"-colorspace", "CMYK", "-quality", "95"});
    EXPECT_TRUE(identify(cmyk).endsWith("CMYK"));
    EXPECT_TRUE(IsCmykImage(cmyk));
    expectLikeMagick(cmyk, 3, {"-colorspace", "sRGB"});
}

TEST_F(GeneratedFixtures, TopDownBmpReportsItsHeightPositive)
{
    // A 24-bit BMP stored top-down (negative height), written by hand: ImageMagick has no
    // switch to write one.
    const int w = 3, h = 2, stride = 12;
    QByteArray bmp(54 + stride * h, '\0');
    auto put32 = [&](int at, qint32 v) {
        for (int i = 0; i < 4; ++i)
            bmp[at + i] = char((quint32(v) >> (8 * i)) & 0xFF);
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, qint32(bmp.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, w);
    put32(22, -h);
    bmp[26] = 1;
    bmp[28] = 24;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bmp[54 + y * stride + 3 * x] = char(10 * x); // blue
            bmp[54 + y * stride + 3 * x + 1] = char(100 * y); // green
            bmp[54 + y * stride + 3 * x + 2] = char(200); // red
        }
    const QString file = dir.filePath("topdown.bmp");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bmp);
    f.close();
    EXPECT_EQ(GetImageSize(file), "3x2");
    expectLikeMagick(file, 0);
    Bitmap32 bitmap;
    LoadBitmap32FromFile(bitmap, file);
    EXPECT_EQ(bitmap.pixel(2, 1), color32(200, 100, 20)); // the first stored row is the top
}

TEST_F(GeneratedFixtures, GifWithExtensionBlocksBeforeTheImage)
{
    // A comment full of commas (0x2C, the descriptor's introducer) and a graphic control
    // block come before the image descriptor of a frame placed at an offset.
    const QString file = make("blocks.gif",
        {"-set", "comment", ",,,,,,,,,,,,,,,,,,,,", "-delay", "20", "-page", "20x10+3+2", "-colors",
            "16"});
    // The header gives the first image's own size, as identify does; the loader gives the
    // whole logical screen with the image in place, as ImageMagick's -coalesce does.
    EXPECT_EQ(GetImageSize(file), "9x6");
    EXPECT_EQ(identify(file), "GIF 9 6 sRGB");
    Bitmap32 bitmap;
    LoadBitmap32FromFile(bitmap, file);
    EXPECT_EQ(bitmap.width(), 20);
    EXPECT_EQ(bitmap.height(), 10);
    EXPECT_EQ(largestDifference(bitmap, magickRgba(file, {"-coalesce"})), 0);
}
