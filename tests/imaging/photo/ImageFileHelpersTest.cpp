#include "imaging/photo/ExifDate.h"
#include "imaging/photo/ImageFileFormats.h"
#include "imaging/photo/PictureLoaders.h"
#include "imaging/photo/ZTImageTools.h"
#include "platform/bitmap/ImageFileError.h"
#include "platform/bitmap/JpegCodec.h"

#include "CpuTime.h"
#include "ExifJpeg.h"
#include "Magick.h"

#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>

using namespace albumen;

namespace {

class ImageFileHelpers : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const QString& name) const { return dir.filePath(name); }
    QString writeBytes(const QString& name, const QByteArray& bytes)
    {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path(name);
    }
    // Four coloured quadrants.
    static Bitmap32 quadrants(int w, int h)
    {
        Bitmap32 b(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                b.setPixel(x, y,
                    x < w / 2 ? (y < h / 2 ? 0xFFFF0000u : 0xFF00FF00u)
                              : (y < h / 2 ? 0xFF0000FFu : 0xFFFFFFFFu));
        return b;
    }
    QString jpegFile(const QString& name, int w, int h)
    {
        return writeBytes(name, encodeJpeg(quadrants(w, h), 90));
    }

    QTemporaryDir dir;
};

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b.append(char(v));
    return b;
}

} // namespace

TEST_F(ImageFileHelpers, JpegScanStopsCleanlyOnDamage)
{
    const QByteArray sof = bytes({0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x30, 0x00, 0x40});
    struct Case {
        const char* what;
        QByteArray data;
        const char* size;
    };
    const Case cases[] = {
        {"plain frame", bytes({0xFF, 0xD8}) + sof, "64x48"},
        {"fill bytes and a segment",
            bytes({0xFF, 0xD8, 0xFF, 0xFF, 0xE0, 0x00, 0x04, 0x00, 0x00}) + sof, "64x48"},
        {"marker without length", bytes({0xFF, 0xD8, 0xFF, 0x01}) + sof, "64x48"},
        {"progressive", bytes({0xFF, 0xD8, 0xFF, 0xC2, 0x00, 0x11, 0x08, 0x00, 0x02, 0x00, 0x03}),
            "3x2"},
        {"not a JPEG", bytes({0x89, 0x50}) + sof, ""},
        {"empty", QByteArray(), ""},
        {"cut inside a segment length", bytes({0xFF, 0xD8, 0xFF, 0xE1, 0x00}), ""},
        {"cut inside the frame", bytes({0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00}), ""},
        {"segment longer than the file", bytes({0xFF, 0xD8, 0xFF, 0xE1, 0x7F, 0xFF}) + sof, ""},
        {"segment length 0", bytes({0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x00}) + sof, ""},
        {"segment length 1", bytes({0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x01}) + sof, ""},
        {"scan before any frame", bytes({0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02, 0xFF, 0xC0}), ""},
        {"garbage after a segment", bytes({0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x02, 0x12, 0x34}), ""},
        // libjpeg passes over bytes between segments that are no marker, and so do we
        {"stray bytes between two segments",
            bytes({0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x02, 0x12, 0x34, 0x00}) + sof, "64x48"},
        {"a stuffed zero between two segments",
            bytes({0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x02, 0xFF, 0x00, 0x7F}) + sof, "64x48"},
        {"60 KB of stray bytes", bytes({0xFF, 0xD8}) + QByteArray(60000, '\0') + sof, "64x48"},
        {"100 KB of stray bytes", bytes({0xFF, 0xD8}) + QByteArray(100000, '\0') + sof, ""},
    };
    for (const Case& c : cases) {
        const QString file = writeBytes("case.jpg", c.data);
        EXPECT_EQ(GetJpegSize(file), c.size) << c.what;
    }
    const QString bad = writeBytes("bad.jpg", bytes({0x00, 0x01, 0x02}));
    EXPECT_EQ(GetImageDimensions(bad), QSize(-1, -1));
    EXPECT_EQ(GetImageDimensions(path("missing.jpg")), QSize(-1, -1));
}

TEST_F(ImageFileHelpers, HeaderReadersOfEveryFormatGiveNothingForJunk)
{
    const QString junk = writeBytes("junk", QByteArray(5, 'x'));
    for (auto reader : {GetBmpSize, GetJpegSize, GetPngSize, GetTiffSize, GetPsdSize, GetGifSize,
             GetPcxSize, GetTgaSize, GetIcoSize}) {
        EXPECT_EQ(reader(junk), "");
        EXPECT_EQ(reader(path("missing")), "");
    }
    // A TIFF whose directory offset points far beyond the end.
    EXPECT_EQ(
        GetTiffSize(writeBytes("far.tif", bytes({'I', 'I', 42, 0, 0xFF, 0xFF, 0xFF, 0x7F}))), "");
    // A GIF whose extension block runs off the end, and one that ends before any image.
    const QByteArray gifHead = QByteArray("GIF89a") + bytes({4, 0, 3, 0, 0, 0, 0});
    EXPECT_EQ(GetGifSize(writeBytes("cut.gif", gifHead + bytes({0x21, 0xFE, 0x09, ',', ','}))), "");
    EXPECT_EQ(GetGifSize(writeBytes("empty.gif", gifHead + bytes({0x3B}))), "");
    EXPECT_EQ(
        GetGifSize(writeBytes("ok.gif",
            gifHead + bytes({0x21, 0xFE, 0x02, ',', ',', 0x00, 0x2C, 0, 0, 0, 0, 5, 0, 6, 0, 0}))),
        "5x6");
}

TEST_F(ImageFileHelpers, UnknownExtensionsAreRefusedExactly)
{
    Bitmap32 bitmap;
    try {
        LoadBitmap32FromFile(bitmap, writeBytes("picture.xyz", "data"));
        ADD_FAILURE() << "loaded";
    } catch (const EInvalidGraphic& e) {
        EXPECT_STREQ(e.what(), "Unbekannte Bilddateierweiterung (.xyz)");
    }
    // Parts of known extensions are not extensions.
    for (const char* name : {"a.jp", "a.pn", "a.", "a.ti", "a.image"})
        EXPECT_THROW(GetImageSize(writeBytes(name, "data")), EInvalidGraphic) << name;
    EXPECT_THROW(GetImageDimensions(writeBytes("b.doc", "data")), EInvalidGraphic);

    // Missing files and empty names leave the bitmap alone.
    bitmap.setSize(2, 2);
    LoadBitmap32FromFile(bitmap, QString());
    LoadBitmap32FromFile(bitmap, path("gone.jpg"));
    EXPECT_EQ(bitmap.width(), 2);
}

TEST_F(ImageFileHelpers, LoadingKeepsDrawSettingsAndDecodesAtTheSizeNeeded)
{
    const QString file = jpegFile("photo.JPG", 800, 600);
    Bitmap32 bitmap;
    bitmap.setDrawMode(DrawMode::Blend);
    bitmap.setMasterAlpha(50);
    LoadBitmap32FromFile(bitmap, file);
    EXPECT_EQ(bitmap.width(), 800);
    EXPECT_EQ(bitmap.drawMode(), DrawMode::Blend);
    EXPECT_EQ(bitmap.masterAlpha(), 50u);
    EXPECT_LE(albumen::test::largestDifference(bitmap, albumen::test::magickRgba(file)), 3);

    LoadBitmap32FromFile(bitmap, file, QSize(150, 100));
    EXPECT_EQ(bitmap.width(), 200); // 1/4: the smallest DCT scale covering 150 x 100
    EXPECT_EQ(bitmap.height(), 150);
    LoadBitmap32FromFile(bitmap, file, QSize(90, 70));
    EXPECT_EQ(bitmap.width(), 100); // 1/8
    LoadBitmap32FromFile(bitmap, file, QSize(90, 80));
    EXPECT_EQ(bitmap.width(), 200); // 1/8 would be only 75 high
    EXPECT_EQ(jpegScaleDenominator(QSize(800, 600), QSize(801, 10)), 1);
    EXPECT_EQ(jpegScaleDenominator(QSize(800, 600), QSize(400, 300)), 2);
    EXPECT_EQ(jpegScaleDenominator(QSize(801, 601), QSize(101, 76)), 8);

    // A PNG saved under ".jpg" still opens.
    const QString png = path("actually-png.jpg");
    ASSERT_TRUE(SaveBitmap32AsImage(quadrants(4, 4), png, 90, "png"));
    LoadBitmap32FromFile(bitmap, png);
    EXPECT_EQ(bitmap.pixel(3, 3), 0xFFFFFFFFu);
}

TEST_F(ImageFileHelpers, SavingFollowsTheExactExtension)
{
    ALBUMEN_REQUIRE_MAGICK();
    const Bitmap32 picture = quadrants(8, 6);
    struct Case {
        const char* name;
        const char* extension;
        const char* format; // identify's name, "" when nothing may be written
    };
    const Case cases[] = {
        {"a.bmp", "", "BMP"},
        {"a.png", "", "PNG"},
        {"a.jpg", "", "JPEG"},
        {"a.jpeg", "", "JPEG"},
        {"a.jpe", "", "JPEG"},
        {"a.image", "", "JPEG"},
        {"a.imagex", "", "JPEG"},
        {"a.tif", "", "TIFF"},
        {"a.tiff", "", "TIFF"},
        {"a.TIFF", "", "TIFF"},
        {"b.dat", "png", "PNG"},
        {"c.dat", ".jpg", "JPEG"},
        {"a.gif", "", ""},
        {"a.jp", "", ""},
        {"a.ima", "", ""},
        {"a.if", "", ""},
        {"d.dat", "if", ""},
        {"noextension", "", ""},
    };
    for (const Case& c : cases) {
        const QString file = path(c.name);
        const bool saved = SaveBitmap32AsImage(picture, file, 90, c.extension);
        EXPECT_EQ(saved, *c.format != 0) << c.name;
        EXPECT_EQ(QFile::exists(file), *c.format != 0) << c.name;
        if (saved) {
            const QString id = albumen::test::identify(file);
            EXPECT_TRUE(id.startsWith(c.format)) << c.name << " " << id.toStdString();
            EXPECT_EQ(id.section(' ', 1, 2), "8 6") << c.name;
            // Lossless formats give the pixels back; JPEG is checked for decoding alike.
            if (*c.format == 'J') {
                const Bitmap32 back = decodeJpeg(ReadImageFileBytes(file));
                EXPECT_LE(
                    albumen::test::largestDifference(back, albumen::test::magickRgba(file)), 3)
                    << c.name;
            } else {
                EXPECT_EQ(
                    albumen::test::largestDifference(picture, albumen::test::magickRgba(file)), 0)
                    << c.name;
            }
        }
    }
    QProcess process;
    process.start(albumen::test::magickTool("identify"), {"-format", "%C", path("a.tif")});
    process.waitForFinished();
    EXPECT_EQ(process.readAllStandardOutput(), "LZW");

    // JPEG quality and grey.
    SaveBitmap32AsJpeg(quadrants(64, 64), path("low.jpg"), 10);
    SaveBitmap32AsJpeg(quadrants(64, 64), path("high.jpg"), 100);
    EXPECT_LT(QFileInfo(path("low.jpg")).size(), QFileInfo(path("high.jpg")).size());
    SaveBitmap32AsJpeg(quadrants(64, 64), path("grey.jpg"), 90, JpegGrayscale::Yes);
    EXPECT_TRUE(albumen::test::identify(path("grey.jpg")).endsWith("Gray"));

    // The QImage form writes the same way.
    EXPECT_TRUE(SaveGPBitmapAsImage(picture.toImage(), path("q.image"), 80));
    EXPECT_EQ(ImageKindOfFile(path("q.image")), ImageKind::Jpeg);
    EXPECT_FALSE(SaveGPBitmapAsImage(QImage(), path("empty.png"), 80));
}

TEST_F(ImageFileHelpers, AFailedSaveLeavesThePreviousFile)
{
    const QString file = writeBytes("keep.png", "previous");
    EXPECT_FALSE(SaveBitmap32AsImage(Bitmap32(), file, 90));
    EXPECT_FALSE(SaveBitmap32AsImage(quadrants(2, 2), path("no/such/folder/x.png"), 90));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "previous");
    EXPECT_THROW(SaveBitmap32AsJpeg(Bitmap32(), file, 90), ImageFileError);
}

TEST_F(ImageFileHelpers, TestsOfFiles)
{
    const QString jpeg = jpegFile("photo.jpg", 400, 300);
    EXPECT_TRUE(IsReadableImageFile(jpeg));
    EXPECT_TRUE(IsReadableImageFile(path("nothing-here.doc"))); // not opened at all
    EXPECT_FALSE(
        IsReadableImageFile(writeBytes("broken.jpg", bytes({0xFF, 0xD8, 0xFF, 0xE0, 0x00}))));
    EXPECT_FALSE(IsReadableImageFile(writeBytes("text.png", "not a picture")));
    EXPECT_FALSE(IsReadableImageFile(path("missing.bmp")));
    EXPECT_TRUE(IsReadableImageFile(writeBytes("photo.image", encodeJpeg(quadrants(4, 4), 80))));
    // Metadata segments running past the first megabyte before the frame header.
    QByteArray metadata = encodeJpeg(quadrants(4, 4), 80);
    QByteArray segment = bytes({0xFF, 0xEF, 0xFF, 0xFF}) + QByteArray(0xFFFF - 2, 'm');
    for (int i = 0; i < 20; ++i)
        metadata.insert(2, segment);
    const QString richJpeg = writeBytes("rich.jpg", metadata);
    EXPECT_TRUE(IsReadableImageFile(richJpeg));
    EXPECT_FALSE(IsCmykImage(richJpeg));
    EXPECT_EQ(GetImageDimensions(richJpeg), QSize(4, 4));

    EXPECT_TRUE(IsAcceptedImageFormat(jpeg, ".jpg.jpeg.jpe"));
    EXPECT_FALSE(IsAcceptedImageFormat(jpeg, ".png"));
    EXPECT_FALSE(IsAcceptedImageFormat(jpeg, ".jpeg")); // "jpg" itself must be listed
    const QString png = path("p.jpg");
    ASSERT_TRUE(SaveBitmap32AsImage(quadrants(4, 4), png, 90, "png"));
    EXPECT_FALSE(IsAcceptedImageFormat(png, ".jpg")); // named JPEG, but it is a PNG
    EXPECT_TRUE(IsAcceptedImageFormat(png, ".jpg.png"));

    EXPECT_TRUE(ImageFitsInSize(jpeg, 400, 300, 1)); // 400 < 404
    EXPECT_FALSE(ImageFitsInSize(jpeg, 400, 300, 0)); // 400 < 400 fails
    EXPECT_TRUE(ImageFitsInSize(path("missing.jpg"), 400, 300, 50)); // no size, nothing too large

    EXPECT_EQ(GetImageSizeMM(jpeg, 300), QSize(34, 25)); // 33.87 and 25.4 mm
    EXPECT_EQ(GetImageFileDimensions(path("photo.image")), QSize(4, 4));
}

TEST_F(ImageFileHelpers, ScaledCopiesAndCutOuts)
{
    const QString source = jpegFile("big.jpg", 400, 300);
    const QString target = path("small.jpg");
    ASSERT_TRUE(CreateScaledJpeg(source, target, 200, 200));
    EXPECT_EQ(GetImageSize(target), "200x150");
    EXPECT_FALSE(CreateScaledJpeg(path("missing.jpg"), path("x.jpg"), 100, 100));
    EXPECT_FALSE(QFile::exists(path("x.jpg")));
    // A photo the camera stored a quarter turn anticlockwise: the copy stands upright, as
    // it has no EXIF tag left to say so (the stored bottom-left quadrant is now top-left).
    const QString turned
        = writeBytes("turned.jpg", albumen::test::JpegWithExifOrientation(QImage(source), 6));
    ASSERT_TRUE(CreateScaledJpeg(turned, path("upright.jpg"), 200, 200));
    EXPECT_EQ(GetImageSize(path("upright.jpg")), "150x200");
    const QImage upright(path("upright.jpg"));
    EXPECT_GT(qGreen(upright.pixel(20, 20)), 200); // was bottom-left: green
    EXPECT_GT(qRed(upright.pixel(130, 20)), 200); // was top-left: red
    EXPECT_LT(qBlue(upright.pixel(130, 20)), 60);

    // A 20 x 20 copy of the picture, shifted by (5, 5), cut to 10 x 10: the picture's centre.
    Bitmap32 cut;
    ASSERT_TRUE(DrawImageFileToBitmap32(source, cut, QSize(10, 10), QPoint(5, 5), QSize(20, 20)));
    EXPECT_EQ(cut.width(), 10);
    EXPECT_GT(redOf(cut.pixel(1, 1)), 200u); // top-left quadrant: red
    EXPECT_GT(blueOf(cut.pixel(8, 1)), 200u); // top-right: blue
    EXPECT_GT(greenOf(cut.pixel(1, 8)), 200u); // bottom-left: green

    QImage image;
    EXPECT_TRUE(LoadImageAsGPBitmap(source, image));
    EXPECT_EQ(image.size(), QSize(400, 300));
    EXPECT_FALSE(LoadImageAsGPBitmap(
        writeBytes("x.ico", "data"), image)); // the picture tools do not open .ico
    EXPECT_TRUE(image.isNull());

    Bitmap32 bitmap;
    EXPECT_TRUE(TryLoadBitmap32(source, bitmap, StretchFilter::Lanczos));
    EXPECT_EQ(bitmap.stretchFilter(), StretchFilter::Lanczos);
    EXPECT_FALSE(TryLoadBitmap32(path("missing.jpg"), bitmap, StretchFilter::Linear));
    EXPECT_FALSE(TryLoadBitmap32(writeBytes("a.xyz", "data"), bitmap, StretchFilter::Linear));
    // The program's own JPEG names load here, though LoadBitmap32FromFile refuses them.
    const QString thumb = writeBytes("a.thumb", encodeJpeg(quadrants(6, 4), 90));
    EXPECT_TRUE(TryLoadBitmap32(thumb, bitmap, StretchFilter::Linear));
    EXPECT_EQ(bitmap.width(), 6);
    EXPECT_THROW(LoadBitmap32FromFile(bitmap, thumb), EInvalidGraphic);
    EXPECT_TRUE(StretchBitmap32(bitmap, 40, 30, StretchFilter::Mitchell));
    EXPECT_EQ(bitmap.width(), 40);
    EXPECT_FALSE(StretchBitmap32(bitmap, 0, 30, StretchFilter::Mitchell));
}

namespace {

// Width, height and EXIF orientation (0 for none) of a JPEG as python's PIL reads it, and
// the same from ImageMagick's identify (its orientation by name).
struct PeerView {
    QString pil, magick;
};

PeerView peersRead(const QString& file)
{
    PeerView view;
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
            QStringLiteral("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                           "im.load()\nprint(im.size[0], im.size[1], "
                           "im.getexif().get(0x0112, 0))"),
            file});
    python.waitForFinished(30000);
    view.pil = QString::fromUtf8(python.readAllStandardOutput()).trimmed();
    QProcess magick;
    magick.start(albumen::test::magickTool(QStringLiteral("identify")),
        {QStringLiteral("-format"), QStringLiteral("%w %h %[orientation]"), file});
    magick.waitForFinished(30000);
    view.magick = QString::fromUtf8(magick.readAllStandardOutput()).trimmed();
    return view;
}

} // namespace

// A phone photo stored a quarter turn anticlockwise, its EXIF block behind a 200 KiB
// colour profile or XMP block: its turn is read wherever the block lies, and its scaled
// import copy, which carries no EXIF, stands upright, as the copy of a photo without such
// a block does.
TEST_F(ImageFileHelpers, CameraTurnBehindLargeBlocksIsReadAndTheScaledCopyStandsUpright)
{
    ALBUMEN_REQUIRE_MAGICK();
    using albumen::test::LeadingBlock;
    const QImage picture = quadrants(400, 300).toImage();
    const QByteArray tagged = albumen::test::JpegWithExifOrientation(picture, 6);
    for (LeadingBlock block :
        {LeadingBlock::None, LeadingBlock::ColourProfile, LeadingBlock::Xmp}) {
        SCOPED_TRACE(int(block));
        const QByteArray photo = albumen::test::JpegWithLeadingBlock(tagged, block, 200 * 1024);
        const QString file = writeBytes("phone.jpg", photo);
        const PeerView peers = peersRead(file);
        EXPECT_EQ(peers.pil, "400 300 6");
        EXPECT_EQ(peers.magick, "400 300 RightTop");
        if (block != LeadingBlock::None) {
            EXPECT_GT(photo.indexOf("Exif"), 200 * 1024) << "the EXIF block lies behind it";
        }

        EXPECT_EQ(ReadExifOrientationOfFile(file), 6);
        const QString copy = path("copy.jpg");
        ASSERT_TRUE(CreateScaledJpeg(file, copy, 200, 200));
        EXPECT_EQ(peersRead(copy).pil, "150 200 0") << "upright, and no EXIF says otherwise";
        EXPECT_EQ(ReadExifOrientationOfFile(copy), 0);
        const QImage upright(copy);
        EXPECT_GT(qGreen(upright.pixel(20, 20)), 200); // was bottom-left: green
        EXPECT_GT(qRed(upright.pixel(130, 20)), 200); // was top-left: red
        EXPECT_LT(qBlue(upright.pixel(130, 20)), 60);
    }
}

// A JPEG with stray bytes between two of its segments, which libjpeg and other readers
// take: every header reader of ours measures it as the decoder does.
TEST_F(ImageFileHelpers, StrayBytesBetweenSegmentsDoNotHideTheFrame)
{
    ALBUMEN_REQUIRE_MAGICK();
    QByteArray photo = encodeJpeg(quadrants(64, 48), 90);
    ASSERT_EQ(photo.mid(2, 2), bytes({0xFF, 0xE0}));
    const int afterJfif = 4 + (uchar(photo[4]) << 8 | uchar(photo[5]));
    photo.insert(afterJfif, bytes({0x00, 0x12, 0xFF, 0x00, 0x34}));
    for (const QString& name : {QStringLiteral("stray.jpg"), QStringLiteral("stray.image")}) {
        SCOPED_TRACE(name.toStdString());
        const QString file = writeBytes(name, photo);
        if (name.endsWith(QLatin1String(".jpg"))) {
            EXPECT_EQ(peersRead(file).pil, "64 48 0");
            EXPECT_EQ(peersRead(file).magick, "64 48 Undefined");
            EXPECT_EQ(GetImageSize(file), "64x48");
        }
        EXPECT_EQ(GetImageFileDimensions(file), QSize(64, 48));
        EXPECT_TRUE(IsReadableImageFile(file));
        EXPECT_EQ(readJpegInfoOfFile(file).width, 64);
    }
    EXPECT_EQ(decodeJpeg(photo).width(), 64);
}

// Stray bytes between segments are passed over up to a bound, as libjpeg passes over them
// without one: a start marker followed by a gigabyte of zeros is given up on after a few
// kilobytes by the drop measurement, the camera-turn and date readers and the decoders,
// which read it to its end (7 s) or whole into memory.
TEST_F(ImageFileHelpers, AStartMarkerBeforeAGigabyteOfZerosIsGivenUpAtOnce)
{
    const QString file = writeBytes(QStringLiteral("zeros.jpg"), bytes({0xFF, 0xD8}));
    {
        QFile sparse(file);
        ASSERT_TRUE(sparse.open(QIODevice::ReadWrite));
        ASSERT_TRUE(sparse.resize(qint64(1) << 30));
    }
    const std::pair<const char*, std::function<void()>> readers[] = {
        {"size", [&] { EXPECT_EQ(GetJpegSize(file), QString()); }},
        {"dimensions", [&] { EXPECT_FALSE(GetImageFileDimensions(file).isValid()); }},
        {"camera turn", [&] { EXPECT_EQ(ReadExifOrientationOfFile(file), 0); }},
        {"date taken",
            [&] {
                QFile in(file);
                ASSERT_TRUE(in.open(QIODevice::ReadOnly));
                EXPECT_FALSE(ReadExifDateTaken(readJpegHeaderSegments(in)).isValid());
            }},
        {"thumbnail",
            [&] {
                EXPECT_THROW(
                    DecodeImageFile(file, ImageKind::Jpeg, QSize(128, 128)), ImageFileError);
            }},
        {"placed photo",
            [&] {
                QImage image;
                EXPECT_FALSE(LoadImageAsGPBitmap(file, image));
            }},
    };
    for (const auto& [name, read] : readers) {
        SCOPED_TRACE(name);
        const test::CpuStopwatch cpu;
        read();
        EXPECT_LT(cpu.elapsed(), 1000 * test::kCpuSlowness);
    }
}

// Rows stored from the top down are a BMP's negative height: such a file is readable, and
// scaled copies of it stand the right way up.
TEST_F(ImageFileHelpers, TopDownBmpIsReadableAndScales)
{
    // 4 x 2 pixels, 24 bits: top row red, red, blue, blue; bottom row green, green, white, white.
    QByteArray bmp("BM", 2);
    const auto put32 = [&](std::int32_t v) {
        for (int i = 0; i < 4; ++i)
            bmp.append(char((std::uint32_t(v) >> (8 * i)) & 0xFF));
    };
    const auto put16 = [&](int v) { bmp.append(char(v & 0xFF)).append(char(v >> 8)); };
    put32(14 + 40 + 2 * 12);
    put32(0);
    put32(14 + 40);
    put32(40);
    put32(4);
    put32(-2); // top-down
    put16(1);
    put16(24);
    for (int i = 0; i < 6; ++i)
        put32(0); // no compression, sizes and resolutions left to the reader
    for (const char* row : {"\0\0\xFF\0\0\xFF\xFF\0\0\xFF\0\0", // blue-green-red triplets
             "\0\xFF\0\0\xFF\0\xFF\xFF\xFF\xFF\xFF\xFF"})
        bmp.append(row, 12);
    const QString file = writeBytes("topdown.bmp", bmp);
    EXPECT_EQ(GetImageSize(file), "4x2");
    EXPECT_TRUE(IsReadableImageFile(file));
    const QString copy = path("topdown.jpg");
    ASSERT_TRUE(CreateScaledJpeg(file, copy, 40, 40));
    Bitmap32 scaled;
    LoadBitmap32FromFile(scaled, copy);
    ASSERT_EQ(QSize(scaled.width(), scaled.height()), QSize(40, 20));
    EXPECT_GT(redOf(scaled.pixel(2, 2)), 200u);
    EXPECT_LT(greenOf(scaled.pixel(2, 2)), 60u);
    EXPECT_GT(greenOf(scaled.pixel(2, 17)), 200u);
    EXPECT_LT(redOf(scaled.pixel(2, 17)), 60u);
}

namespace {

// A PNG chunk: length, type, data, CRC-32 over type and data.
QByteArray pngChunk(const char* type, const QByteArray& data)
{
    QByteArray typed = QByteArray(type, 4) + data;
    std::uint32_t crc = 0xFFFFFFFFu;
    for (char c : typed) {
        crc ^= std::uint8_t(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    crc ^= 0xFFFFFFFFu;
    const auto be32 = [](std::uint32_t v) {
        return QByteArray(1, char(v >> 24)) + char((v >> 16) & 0xFF) + char((v >> 8) & 0xFF)
            + char(v & 0xFF);
    };
    return be32(std::uint32_t(data.size())) + typed + be32(crc);
}

} // namespace

// 16-bit RGB with a transparent colour: the colour is compared at full precision, samples are
// rounded to 8 bits. (Qt 6.4's own reader draws such files as stripes.)
TEST_F(ImageFileHelpers, SixteenBitRgbPngWithATransparentColour)
{
    struct Pixel {
        int r, g, b; // 16-bit samples
        Color32 expected;
    } pixels[] = {
        {0x1234, 0xABCD, 0xFFFF, color32(18, 171, 255)},
        {0x0102, 0x0304, 0x0506, 0}, // the transparent colour
        {0x0102, 0x0304, 0x0507, color32(1, 3, 5)}, // differs in the low byte only: opaque
        {0x0000, 0x8080, 0x7F7F, color32(0, 128, 127)},
        {0xFFFF, 0x0000, 0x00FF, color32(255, 0, 1)},
        {0x0102, 0x0304, 0x0506, 0},
    };
    const int width = 3, height = 2;
    QByteArray header(13, '\0');
    header[3] = char(width);
    header[7] = char(height);
    header[8] = 16; // bits per sample
    header[9] = 2; // RGB
    QByteArray raw;
    for (int y = 0; y < height; ++y) {
        raw.append('\0'); // no filter
        for (int x = 0; x < width; ++x)
            for (int v :
                {pixels[y * width + x].r, pixels[y * width + x].g, pixels[y * width + x].b})
                raw.append(char(v >> 8)).append(char(v & 0xFF));
    }
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header)
        + pngChunk("tRNS", QByteArray("\x01\x02\x03\x04\x05\x06", 6))
        + pngChunk("IDAT", qCompress(raw).mid(4)) + pngChunk("IEND", {});
    const QString file = writeBytes("deep.png", png);

    Bitmap32 bitmap;
    ASSERT_NO_THROW(LoadBitmap32FromFile(bitmap, file));
    ASSERT_EQ(QSize(bitmap.width(), bitmap.height()), QSize(width, height));
    for (int i = 0; i < width * height; ++i) {
        const Color32 seen = bitmap.pixel(i % width, i / width);
        if (pixels[i].expected == 0) {
            EXPECT_EQ(alphaOf(seen), 0u) << i;
        } else {
            EXPECT_EQ(seen, pixels[i].expected) << i << ": " << std::hex << seen;
        }
    }
    // Without the transparent colour Qt reads the file itself: the colours agree.
    Bitmap32 plain;
    LoadBitmap32FromFile(plain,
        writeBytes("plain.png",
            QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header)
                + pngChunk("IDAT", qCompress(raw).mid(4)) + pngChunk("IEND", {})));
    for (int i = 0; i < width * height; ++i) {
        if (pixels[i].expected != 0) {
            EXPECT_EQ(plain.pixel(i % width, i / width), pixels[i].expected) << i;
        }
    }
    // ImageMagick drops the low byte of a sample where Qt and we round it: one level at most.
    if (!albumen::test::magickTool("convert").isEmpty()) {
        EXPECT_LE(albumen::test::largestDifference(bitmap, albumen::test::magickRgba(file)), 1);
    }
}

TEST_F(ImageFileHelpers, QImageConversions)
{
    Bitmap32 bitmap = quadrants(4, 2);
    QImage view = Bitmap32ToGPBitmap(bitmap);
    {
        QPainter painter(&view);
        painter.fillRect(0, 0, 1, 1, QColor(1, 2, 3));
    }
    EXPECT_EQ(bitmap.pixel(0, 0), color32(1, 2, 3)); // the view paints into the bitmap's pixels
    EXPECT_EQ(Bitmap32ToGPBitmap(bitmap, AlphaForm::Premultiplied).format(),
        QImage::Format_ARGB32_Premultiplied);

    QImage rgb(3, 1, QImage::Format_RGB888);
    rgb.fill(QColor(10, 20, 30));
    const Bitmap32 copy = GPBitmapToBitmap32(rgb);
    EXPECT_EQ(copy.pixel(2, 0), color32(10, 20, 30));
    Bitmap32 target(9, 9);
    EXPECT_TRUE(CopyGPBitmapToBitmap32(rgb, target));
    EXPECT_EQ(target.width(), 3);
    EXPECT_FALSE(CopyGPBitmapToBitmap32(QImage(), target));
    EXPECT_TRUE(target.empty());

    QString name;
    EXPECT_EQ(GetEncoderClsid("image/png", name), 3);
    EXPECT_EQ(name, "png");
    EXPECT_EQ(GetEncoderClsid("image/gif", name), -1);
    EXPECT_EQ(GetEncoderClsid("image/JPEG", name), -1); // the MIME type must match exactly
}

TEST_F(ImageFileHelpers, TranslucentPicturesKeepTheirAlpha)
{
    ALBUMEN_REQUIRE_MAGICK();
    Bitmap32 picture(5, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            picture.setPixel(x, y, color32(40 * x, 80 * y, 200, 60 * x + 10));
    // TIFF stores premultiplied colour (Qt's writer), which costs a level or so, and more where
    // readers divide a nearly transparent pixel's colour back out in their own way.
    for (auto [name, tolerance, readTolerance] :
        {std::tuple{"t.bmp", 0, 0}, std::tuple{"t.png", 0, 0}, std::tuple{"t.tif", 3, 8}}) {
        const QString file = path(name);
        ASSERT_TRUE(SaveBitmap32AsImage(picture, file, 90)) << name;
        EXPECT_LE(
            albumen::test::largestDifference(picture, albumen::test::magickRgba(file)), tolerance)
            << name;
        Bitmap32 back;
        LoadBitmap32FromFile(back, file);
        EXPECT_LE(
            albumen::test::largestDifference(back, albumen::test::magickRgba(file)), readTolerance)
            << name;
    }
}

// A small TIFF or PSD followed by a gigabyte of zeros (a sparse file) is read no further than
// its picture: the TIFF's strips as libtiff finds them, the PSD's composite picture. Both were
// read whole, a gigabyte for every thumbnail, beyond what the decode budget counted.
TEST_F(ImageFileHelpers, ASmallTiffOrPsdBeforeAGigabyteOfZerosIsReadNoFurtherThanItsPicture)
{
    QByteArray psd("8BPS\0\1\0\0\0\0\0\0\0\3", 14); // RGB, 16 x 16, 8 bits, raw
    psd.append(bytes({0, 0, 0, 16, 0, 0, 0, 16, 0, 8, 0, 3}));
    psd.append(QByteArray(12, '\0')); // no colour data, resources or layers
    psd.append(bytes({0, 0}));
    psd.append(QByteArray(3 * 16 * 16, '\x80'));
    const struct {
        const char* name;
        QByteArray data;
    } files[] = {
        {"small.tif", encodeImage(quadrants(16, 16), ImageKind::Tiff)},
        {"small.psd", psd},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const QString file = writeBytes(QString::fromLatin1(f.name), f.data);
        {
            QFile sparse(file);
            ASSERT_TRUE(sparse.open(QIODevice::ReadWrite));
            ASSERT_TRUE(sparse.resize(qint64(1) << 30));
        }
        const test::CpuStopwatch cpu;
        QByteArray read;
        EXPECT_NO_THROW(read = ReadImageFileBytes(file));
        EXPECT_LT(read.size(), 64 << 10);
        Bitmap32 thumbnail, whole;
        EXPECT_NO_THROW(thumbnail = DecodeImageFile(file, ImageKind::Unknown, QSize(128, 128)));
        EXPECT_EQ(QSize(thumbnail.width(), thumbnail.height()), QSize(16, 16));
        EXPECT_NO_THROW(LoadBitmap32FromFile(whole, file));
        EXPECT_EQ(QSize(whole.width(), whole.height()), QSize(16, 16));
        EXPECT_EQ(GetImageFileDimensions(file), QSize(16, 16));
        EXPECT_LT(cpu.elapsed(), 1000 * test::kCpuSlowness);
    }
}

// TIFFs as libtiff's own tools and ImageMagick write them, in every depth and compression
// they offer, BigTIFF and a second page included, open at their size: as a thumbnail, whole,
// and measured, the directory read by libtiff as the decoder reads it.
TEST_F(ImageFileHelpers, TiffsWrittenByTheFormatsOwnToolsOpen)
{
    ALBUMEN_REQUIRE_MAGICK();
    const QString tiffcp = QStandardPaths::findExecutable(QStringLiteral("tiffcp"));
    if (tiffcp.isEmpty())
        GTEST_SKIP() << "tiffcp (libtiff-tools) is not installed";
    const QString source = path(QStringLiteral("source.png"));
    albumen::test::runConvert({"-size", "97x61", "gradient:red-blue", "(", "+clone", "-flop", ")",
        "-compose", "multiply", "-composite", source});
    struct Written {
        QString name;
        QStringList convert; // options before the output file
        QStringList tiffcp; // then copied by tiffcp with these, when given
    };
    QList<Written> written;
    const QStringList kinds[] = {
        {"-type", "Bilevel"},
        {"-type", "Grayscale", "-depth", "8"},
        {"-type", "Grayscale", "-depth", "16"},
        {"-type", "Palette", "-depth", "8"},
        {"-type", "TrueColor", "-depth", "8"},
        {"-type", "TrueColor", "-depth", "16"},
        {"-type", "TrueColorAlpha", "-depth", "8"},
        {"-type", "TrueColorAlpha", "-depth", "16"},
    };
    const char* compressions[] = {"None", "LZW", "Zip", "RLE"};
    int n = 0;
    for (const QStringList& kind : kinds)
        for (const char* compression : compressions)
            written.append(
                {QString("w%1.tif").arg(n++), kind + QStringList{"-compress", compression}, {}});
    written.append({"jpeg.tif", {"-type", "TrueColor", "-compress", "JPEG"}, {}});
    written.append({"fax.tif", {"-type", "Bilevel", "-compress", "Group4"}, {}});
    written.append({"tiles.tif", {"-define", "tiff:tile-geometry=32x32"}, {}});
    written.append({"msb.tif", {"-endian", "MSB", "-compress", "Zip"}, {}});
    for (const char* c : {"none", "lzw", "zip", "packbits"})
        written.append({QString("big-%1.tif").arg(c), {"-type", "TrueColor"}, {"-8", "-c", c}});
    written.append({"big-tiles.tif", {}, {"-8", "-t", "-w", "16", "-l", "16"}});
    written.append({"big-strips.tif", {}, {"-8", "-r", "7"}});
    for (const Written& w : written) {
        SCOPED_TRACE(w.name.toStdString() + " " + (w.convert + w.tiffcp).join(' ').toStdString());
        const QString file = path(w.name);
        if (w.tiffcp.isEmpty()) {
            albumen::test::runConvert(QStringList{source} + w.convert + QStringList{file});
        } else {
            const QString plain = path("plain-" + w.name);
            albumen::test::runConvert(QStringList{source} + w.convert + QStringList{plain});
            QProcess copy;
            copy.start(tiffcp, w.tiffcp + QStringList{plain, file});
            ASSERT_TRUE(copy.waitForFinished(60000));
            ASSERT_EQ(copy.exitCode(), 0) << copy.readAllStandardError().toStdString();
        }
        try {
            const Bitmap32 thumbnail = DecodeImageFile(file, ImageKind::Tiff, QSize(20, 20));
            EXPECT_EQ(QSize(thumbnail.width(), thumbnail.height()), QSize(49, 31));
            Bitmap32 whole;
            LoadBitmap32FromFile(whole, file);
            EXPECT_EQ(QSize(whole.width(), whole.height()), QSize(97, 61));
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
        EXPECT_EQ(GetImageSize(file), "97x61");
        EXPECT_EQ(ImageSizeOfFile(file), QSize(97, 61));
    }
    // A second page before the first one's directory: the first picture is still found.
    const QString pages = path("pages.tif");
    albumen::test::runConvert({source, "(", "+clone", "-resize", "300%", ")", pages});
    Bitmap32 first;
    EXPECT_NO_THROW(LoadBitmap32FromFile(first, pages));
    EXPECT_EQ(QSize(first.width(), first.height()), QSize(97, 61));
}

// A TGA has no signature: the kind of a picture file goes by its extension where its content
// says nothing, as the photo browser's thumbnail and a placed picture decide it; the content
// alone made a valid 640 x 480 TGA an "unknown picture format".
TEST_F(ImageFileHelpers, ATgaIsToldByItsExtension)
{
    QByteArray tga(18, '\0');
    tga[2] = 2; // true colour
    tga[12] = char(640 & 0xFF);
    tga[13] = char(640 >> 8);
    tga[14] = char(480 & 0xFF);
    tga[15] = char(480 >> 8);
    tga[16] = 24;
    tga[17] = 0x20; // top-down
    tga.append(QByteArray(640 * 480 * 3, '\x60'));
    for (const char* name : {"photo.tga", "PHOTO2.TGA"}) {
        SCOPED_TRACE(name);
        const QString file = writeBytes(QString::fromLatin1(name), tga);
        const QByteArray bytes = ReadImageFileBytes(file);
        EXPECT_EQ(ImageKindOfPicture(file, bytes.left(64)), ImageKind::Tga);
        try {
            const Bitmap32 thumbnail
                = decodeImage(bytes, ImageKindOfPicture(file, bytes.left(64)), QSize(128, 128));
            EXPECT_EQ(QSize(thumbnail.width(), thumbnail.height()), QSize(320, 240));
            const Bitmap32 decoded = DecodeImageFile(file, ImageKind::Unknown, QSize(128, 128));
            EXPECT_EQ(QSize(decoded.width(), decoded.height()), QSize(320, 240));
        } catch (const ImageFileError& e) {
            ADD_FAILURE() << e.what();
        }
    }
    // Content that says what it is wins over the extension.
    const QString png
        = writeBytes(QStringLiteral("named.tga"), encodeImage(quadrants(8, 8), ImageKind::Png));
    EXPECT_EQ(ImageKindOfPicture(png, ReadImageFileBytes(png).left(64)), ImageKind::Png);
}
