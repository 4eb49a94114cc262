#include "foundation/text/CommonUtilities.h"
#include "imaging/photo/ExifDate.h"
#include "imaging/photo/ImageFilter.h"
#include "imaging/photo/ImageProperties.h"
#include "imaging/photo/OrderRender.h"
#include "platform/bitmap/DecodeMemory.h"
#include "platform/bitmap/ImageFileError.h"
#include "platform/bitmap/JpegCodec.h"

#include <QBuffer>
#include <QClipboard>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeData>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <memory>
#include <thread>

#include <sys/stat.h>

#include "ExifJpeg.h"
#include "HostilePictures.h"
#include "ImageObjectFixture.h"
#include "PeakMemory.h"

namespace albumen::test {
namespace {

QByteArray fileBytes(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ImageObject : public ImageObjectFixture {
protected:
    // The colour the painted object shows at a point given relative to what it shows.
    struct Probe {
        double u, v;
    };
    static constexpr Probe Probes[4] = {{0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}, {0.75, 0.75}};

    // The painted object shows `expected` (the photo as it should stand): the whole photo
    // centred in its box when fitted, else the part of the box's aspect about its centre.
    // `oriented` is the photo's size as it stands, where `expected` is a crop of it.
    void expectShows(
        const TFBImageObject& o, const QImage& expected, bool fit, QSize oriented = QSize())
    {
        if (oriented.isEmpty())
            oriented = expected.size();
        EXPECT_EQ(o.Settings().OrientedWidth, oriented.width());
        EXPECT_EQ(o.Settings().OrientedHeight, oriented.height());
        const Bitmap32 buffer = paint();
        const QRect r = o.GetScreenRect();
        const double ia = double(expected.width()) / expected.height();
        const double ba = double(r.width()) / r.height();
        for (const Probe& p : Probes) {
            QPointF at;
            QPoint source;
            if (fit) {
                const double w = ia >= ba ? r.width() : r.height() * ia;
                const double h = ia >= ba ? r.width() / ia : r.height();
                at = QPointF(r.center().x() - w / 2 + p.u * w, r.center().y() - h / 2 + p.v * h);
                source = QPoint(int(p.u * expected.width()), int(p.v * expected.height()));
            } else {
                const double vw = ia >= ba ? expected.height() * ba : expected.width();
                const double vh = ia >= ba ? expected.height() : expected.width() / ba;
                at = QPointF(r.left() + p.u * r.width(), r.top() + p.v * r.height());
                source = QPoint(int((expected.width() - vw) / 2 + p.u * vw),
                    int((expected.height() - vh) / 2 + p.v * vh));
            }
            const Color32 want = expected.pixel(source);
            const Color32 got = buffer.pixel(int(at.x()), int(at.y()));
            EXPECT_TRUE(near(got, want))
                << std::hex << got << " for " << want << " at " << p.u << "," << p.v;
        }
    }
};

// Each of the eight orientations (quarter turns counter-clockwise, then a mirror) is
// compared with the same operations done on the picture by Qt, in both fit modes.
TEST_F(ImageObject, OrientationsAndCropsShowThePhotoAsTurnedAndMirrored)
{
    const QImage photo = quadrantPicture(400, 300);
    const QString file = writePhoto(QStringLiteral("quadrants.png"), photo);
    for (const bool fit : {false, true}) {
        for (int turns = 0; turns < 4; ++turns) {
            for (const bool mirror : {false, true}) {
                SCOPED_TRACE(QStringLiteral("fit %1, turns %2, mirror %3")
                                 .arg(fit)
                                 .arg(turns)
                                 .arg(mirror)
                                 .toStdString());
                TFBImageObject* o = imageObject(left(), "108;150;80;50;0");
                o->AssignFile(file + (fit ? QStringLiteral("|fit") : QString()));
                ASSERT_FALSE(o->IsEmpty());
                QImage expected = photo;
                for (int i = 0; i < turns; ++i) {
                    o->Rotate(1);
                    expected = expected.transformed(QTransform().rotate(-90));
                }
                if (mirror) {
                    o->Mirror(1);
                    expected = expected.mirrored(true, false);
                }
                expectShows(*o, expected, fit);
                dropLayers();
                left().Clear(TFBSinglePage::FreeList | TFBSinglePage::DeleteObjectFiles);
            }
        }
    }
}

// Photos from phones and cameras carry their turn in the EXIF orientation tag: a photo
// placed on a page takes it into its new settings record and shows upright, as Qt's own
// EXIF reading turns it; the working copy keeps the camera's bytes. A record that exists
// keeps the user's turn when the book is read again.
TEST_F(ImageObject, PlacedPhotoTakesTheCameraTurnIntoItsNewRecord)
{
    const char* texts[] = {"0123", "0321", "2301", "2103", "3210", "3012", "1032", "1230"};
    for (int exif = 1; exif <= 8; ++exif) {
        SCOPED_TRACE(exif);
        const QByteArray bytes = JpegWithExifOrientation(quadrantPicture(400, 300), exif);
        const QString file = QDir(photos).filePath(QStringLiteral("exif%1.jpg").arg(exif));
        {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(bytes);
        }
        EXPECT_EQ(ReadExifOrientation(bytes), exif);
        QImageReader reader(file);
        reader.setAutoTransform(true);
        const QImage upright = reader.read();
        ASSERT_FALSE(upright.isNull());
        TFBImageObject* o = imageObject(left(), "108;150;80;50;0");
        o->AssignFile(file + QStringLiteral("|fit"));
        ASSERT_FALSE(o->IsEmpty());
        EXPECT_EQ(o->Settings().Orientation, QLatin1String(texts[exif - 1]));
        expectShows(*o, upright, true);
        EXPECT_EQ(fileBytes(ExpandToNativePath(
                      QStringLiteral("{home}\\") + o->KeyStore()->Id + QStringLiteral(".image"))),
            bytes);
        EXPECT_EQ(fileBytes(file), bytes);
        if (exif == 6) {
            o->Rotate(1); // the user turns it back
            TFBImageProperties stored;
            ReadImagePropertiesFile(ExpandToNativePath(QStringLiteral("{home}\\")
                                        + o->KeyStore()->Id + QStringLiteral(".flt")),
                stored);
            EXPECT_EQ(stored.Orientation, QStringLiteral("0123"));
            o->LoadFromIni(QString());
            EXPECT_EQ(o->Settings().Orientation, QStringLiteral("0123"));
        }
        dropLayers();
        left().Clear(TFBSinglePage::FreeList | TFBSinglePage::DeleteObjectFiles);
    }
    // No tag, a value out of range and damaged blocks give no turn.
    EXPECT_EQ(ReadExifOrientation(JpegWithExifOrientation(quadrantPicture(8, 8), 9)), 0);
    const QByteArray tagged = JpegWithExifOrientation(quadrantPicture(8, 8), 6);
    // start, segment head and "Exif\0\0" are 12 bytes; the directory entry ends 22 further
    for (int cut = 0; cut < 48; ++cut)
        EXPECT_EQ(ReadExifOrientation(tagged.left(cut)), cut >= 34 ? 6 : 0) << cut;
    EXPECT_EQ(OrientationFromExif(0), QStringLiteral("0123"));
}

// Phones often write a large colour profile or XMP block before the EXIF block: the placed
// photo still takes the camera's turn (a quarter turn, read from behind 200 KiB).
TEST_F(ImageObject, CameraTurnBehindALargeProfileOrXmpBlockIsTaken)
{
    const QByteArray tagged = JpegWithExifOrientation(quadrantPicture(400, 300), 6);
    QImage upright = quadrantPicture(400, 300).transformed(QTransform().rotate(90));
    for (LeadingBlock block : {LeadingBlock::ColourProfile, LeadingBlock::Xmp}) {
        SCOPED_TRACE(int(block));
        const QString file = QDir(photos).filePath(QStringLiteral("phone.jpg"));
        {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(JpegWithLeadingBlock(tagged, block, 200 * 1024));
        }
        TFBImageObject* o = imageObject(left(), "108;150;80;50;0");
        o->AssignFile(file + QStringLiteral("|fit"));
        ASSERT_FALSE(o->IsEmpty());
        EXPECT_EQ(o->Settings().Orientation, QStringLiteral("3012"));
        expectShows(*o, upright, true);
        dropLayers();
        left().Clear(TFBSinglePage::FreeList | TFBSinglePage::DeleteObjectFiles);
    }
}

TEST_F(ImageObject, TurnsAndMirrorsCarryTheCropRectangle)
{
    const QString file = writePhoto(QStringLiteral("q.png"), quadrantPicture(400, 300));
    TFBImageObject* o = imageObject(left(), "108;150;80;50;0");
    o->AssignFile(file);
    o->Settings().CropRect = Rect(10, 20, 110, 70);
    o->Rotate(1);
    o->Rotate(1);
    const TFBImageProperties twice = o->Settings();
    o->Rotate(2); // back to the start
    EXPECT_EQ(o->Settings().Orientation, QStringLiteral("0123"));
    EXPECT_EQ(o->Settings().CropRect, Rect(10, 20, 110, 70));
    o->Rotate(2);
    EXPECT_EQ(o->Settings().Orientation, twice.Orientation);
    EXPECT_EQ(o->Settings().CropRect, twice.CropRect);
    EXPECT_EQ(twice.CropRect, Rect(400 - 110, 300 - 70, 400 - 10, 300 - 20));
    o->Rotate(3);
    EXPECT_EQ(o->Settings().OrientedWidth, 300);
    EXPECT_EQ(o->Settings().OrientedHeight, 400);
    EXPECT_EQ(o->Settings().CropRect, Rect(20, 290, 70, 390));
    // mirroring twice each way is no change
    const TFBImageProperties before = o->Settings();
    o->Mirror(3);
    o->Mirror(3);
    EXPECT_EQ(o->Settings().Orientation, before.Orientation);
    EXPECT_EQ(o->Settings().CropRect, before.CropRect);
}

TEST_F(ImageObject, RotatedObjectTurnsItsPhotoOnScreen)
{
    const QString file = writePhoto(QStringLiteral("q.png"), quadrantPicture(400, 400));
    TFBImageObject* o = imageObject(left(), "108;150;60;60;90");
    o->AssignFile(file);
    const Bitmap32 buffer = paint();
    const QPointF c = QRectF(o->GetScreenRect()).center();
    const double d = o->GetScreenRect().width() / 4.0;
    // turned a quarter counter-clockwise: the top-left quadrant lies bottom-left, the
    // top-right one top-left
    EXPECT_TRUE(near(buffer.pixel(int(c.x() - d), int(c.y() + d)), QuadrantColors[0]));
    EXPECT_TRUE(near(buffer.pixel(int(c.x() - d), int(c.y() - d)), QuadrantColors[1]));
    EXPECT_TRUE(near(buffer.pixel(int(c.x() + d), int(c.y() + d)), QuadrantColors[2]));
    EXPECT_TRUE(near(buffer.pixel(int(c.x() + d), int(c.y() - d)), QuadrantColors[3]));
}

TEST_F(ImageObject, MaskCutsThePhotoWithATransparentSoftEdge)
{
    // a round mask picture: white inside a circle, black outside
    const QString effects = temp.filePath(QStringLiteral("lib/effects"));
    QDir().mkpath(effects);
    QImage mask(100, 100, QImage::Format_RGB32);
    mask.fill(Qt::black);
    {
        QPainter painter(&mask);
        painter.setBrush(Qt::white);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(0, 0, 100, 100);
    }
    ASSERT_TRUE(mask.save(effects + QStringLiteral("/round.image"), "PNG"));
    RegisterVirtualPath(QStringLiteral("libroot"), temp.filePath(QStringLiteral("lib")));

    QImage red(300, 300, QImage::Format_RGB32);
    red.fill(QColor(200, 0, 0));
    TFBImageObject* o = imageObject(left(), "108;150;60;60;0");
    o->AssignFile(writePhoto(QStringLiteral("red.png"), red));
    TMaskFrameData data;
    data.Kind = mfRoundMask;
    data.EffectName = QStringLiteral("round");
    o->SetMaskFrame(data);
    const Bitmap32 buffer = paint();
    const Bitmap32& picture = o->DrawPicture();
    ASSERT_FALSE(picture.empty());
    // the draw picture: opaque at the centre, cut away in the corner, transparent on its
    // edge rings
    EXPECT_EQ(alphaOf(picture.pixel(picture.width() / 2, picture.height() / 2)), 255u);
    EXPECT_EQ(alphaOf(picture.pixel(3, 3)), 0u);
    EXPECT_EQ(alphaOf(picture.pixel(picture.width() / 2, 0)), 0u);
    // on the page: red inside, white in the corners, and a blended edge between
    const QRect r = o->GetScreenRect();
    EXPECT_TRUE(near(buffer.pixel(r.center().x(), r.center().y()), 0xFFC80000u, 10));
    EXPECT_EQ(buffer.pixel(r.left() + 2, r.top() + 2), Color32White);
    bool soft = false;
    for (int x = r.left(); x < r.center().x(); ++x) {
        const Color32 p = buffer.pixel(x, r.center().y());
        const int g = int((p >> 8) & 0xFF);
        soft = soft || (g > 10 && g < 245);
    }
    EXPECT_TRUE(soft) << "the mask's edge blends into the page";
}

TEST_F(ImageObject, ResolutionWarningsAtTheThresholds)
{
    struct Case {
        int pixels; // a square photo shown whole in a 50 mm square frame
        bool low, bad;
    };
    // 50 mm: 150 dpi is 295.3 pixels, 250 dpi 492.1 pixels
    const Case cases[] = {{290, false, true}, {295, false, true}, {296, true, false},
        {300, true, false}, {492, true, false}, {493, false, false}, {800, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pixels);
        QImage image(c.pixels, c.pixels, QImage::Format_RGB32);
        image.fill(Qt::gray);
        TFBImageObject* o = imageObject(left(), "60;60;50;50;0");
        o->AssignFile(
            writePhoto(QStringLiteral("g%1.png").arg(c.pixels), image) + QStringLiteral("|fit"));
        o->UpdateWarnings();
        const TFBWarningStates w = o->KeyStore()->Warnings;
        EXPECT_EQ(w.Contains(wlLowRes), c.low);
        EXPECT_EQ(w.Contains(wlBadRes), c.bad);
        EXPECT_EQ(o->SizeText, QStringLiteral("492px x 492px"));
    }
    // the thresholds come from the document
    TFBEdit::BadResDpi = 100;
    TFBEdit::MinResDpi = 120;
    TFBImageObject* o = imageObject(left(), "60;60;50;50;0");
    QImage image(300, 300, QImage::Format_RGB32);
    image.fill(Qt::gray);
    o->AssignFile(writePhoto(QStringLiteral("t.png"), image) + QStringLiteral("|fit"));
    EXPECT_FALSE(o->KeyStore()->Warnings.Contains(wlLowRes));
    EXPECT_EQ(o->SizeText, QStringLiteral("236px x 236px"));
    // a photo reaching into the bleed never carries that warning; a frame of no size warns
    // of nothing and paints nothing
    o->SetGeometry(1, 1, 50, 50, 0);
    o->UpdateWarnings();
    EXPECT_FALSE(o->KeyStore()->Warnings.Contains(wlOverlapsBleed));
    o->SetGeometry(60, 60, 0, 0, 0);
    o->UpdateWarnings();
    EXPECT_FALSE(o->KeyStore()->Warnings.Contains(wlLowRes));
    EXPECT_FALSE(o->KeyStore()->Warnings.Contains(wlBadRes));
    paint();
}

TEST_F(ImageObject, ScreenPictureSizeIsClampedAndJpegsDecodeScaled)
{
    struct Case {
        double sw, sh, bw, bh;
        bool fit;
        QSize size;
    };
    const Case cases[] = {
        {4000, 3000, 100, 100, false, {533, 400}}, // small box: at least 400 on the driving side
        {4000, 3000, 2000, 1000, false, {1024, 768}}, // large box: at most 1024
        {3000, 4000, 300, 600, true, {450, 600}}, // fit, portrait photo in a tall box
        {1000, 1000, 0, 0, false, {400, 400}}, // a box of no size: the photo's aspect
        {0, 100, 200, 200, false, {}}, // no photo part: no picture
    };
    for (const Case& c : cases)
        EXPECT_EQ(TFBImageObject::CachedSize(c.sw, c.sh, c.bw, c.bh, c.fit), c.size)
            << c.sw << "x" << c.sh << " in " << c.bw << "x" << c.bh;

    // a 12 MP JPEG in a small frame is decoded at an eighth and still gives the clamped size
    QImage big(4000, 3000, QImage::Format_RGB32);
    big.fill(QColor(30, 90, 150));
    const QString file = writePhoto(QStringLiteral("big.jpg"), big, "JPG");
    TFBImageObject* o = imageObject(left(), "60;60;30;20;0");
    o->AssignFile(file);
    EXPECT_EQ(o->RawScale(), 8);
    EXPECT_EQ(o->Settings().SourceWidth, 4000);
    EXPECT_EQ(o->Cache().FullBitmap.width(), 400);
    EXPECT_EQ(o->Cache().FullBitmap.height(), 300);
    // a copy of the content asks for the full photo
    Bitmap32 full;
    ASSERT_TRUE(o->LoadRawBitmap(&full));
    EXPECT_EQ(full.width(), 4000);
    EXPECT_EQ(o->RawScale(), 1);
}

TEST_F(ImageObject, CacheIsReusedOrRebuiltUnderItsKey)
{
    const QString file = writePhoto(QStringLiteral("q.png"), quadrantPicture(400, 300));
    TFBImageObject* o = imageObject(left(), "108;150;80;50;0");
    o->AssignFile(file);
    TFBObjectIni* keys = o->KeyStore();
    const QString key = keys->GetValueUtf8("cache");
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(key).hasMatch())
        << key.toStdString();
    const QString cacheFile = homeFile(keys->Id + QStringLiteral(".cac"));
    ASSERT_TRUE(QFileInfo::exists(cacheFile));

    // a matching key reads the cache without touching the photo
    dropLayers();
    QFile::rename(homeFile(keys->Id + QStringLiteral(".image")), homeFile(QStringLiteral("away")));
    TFBImageObject* again = layerOf(keys);
    EXPECT_FALSE(again->IsEmpty());
    EXPECT_FALSE(again->HasRawBitmap());
    QFile::rename(homeFile(QStringLiteral("away")), homeFile(keys->Id + QStringLiteral(".image")));

    // another key: both pictures are made again and saved under the stored key
    keys->SetValue("cache", "0123456789abcdef0123456789abcdef");
    dropLayers();
    TFBImageObject* rebuilt = layerOf(keys);
    EXPECT_FALSE(rebuilt->IsEmpty());
    EXPECT_TRUE(rebuilt->HasRawBitmap());
    EXPECT_EQ(keys->GetValue("cache"), QByteArray("0123456789abcdef0123456789abcdef"));
    TZTImageCache stored(1, QString(), 90);
    stored.Open(cacheFile);
    EXPECT_EQ(stored.CacheKey, QStringLiteral("0123456789abcdef0123456789abcdef"));
    EXPECT_TRUE(stored.LoadBitmap(QStringLiteral("FILT"), stored.CacheKey));
}

// A photo of the book whose file turns out damaged (cut short) shows no photo and carries the
// warning the pre-order check lists as a damaged photo, where it showed its top rows over
// grey (a JPEG) or was refused in its decoder's words (a PNG) and the check said at most that
// its resolution was low. Its files stay.
TEST_F(ImageObject, APhotoWhoseFileIsCutShortIsMarkedDamaged)
{
    for (const char* format : {"JPG", "PNG"}) {
        SCOPED_TRACE(format);
        const QString file = writePhoto(QStringLiteral("whole.") + QString::fromLatin1(format),
            quadrantPicture(400, 300), format);
        TFBImageObject* o = imageObject(left(), "108;150;80;50;0");
        o->AssignFile(file);
        TFBObjectIni* keys = o->KeyStore();
        ASSERT_FALSE(o->IsEmpty());
        EXPECT_FALSE(keys->Warnings.Contains(wlIntegrity));
        QString copy = homeFile(keys->Id + QStringLiteral(".imagex"));
        if (!QFileInfo::exists(copy))
            copy = homeFile(keys->Id + QStringLiteral(".image"));
        QByteArray bytes;
        {
            QFile photo(copy);
            ASSERT_TRUE(photo.open(QIODevice::ReadWrite));
            bytes = photo.readAll();
            ASSERT_TRUE(photo.resize(bytes.size() / 3));
        }
        // its screen pictures are made again from the file
        keys->SetValue("cache", "0123456789abcdef0123456789abcdef");
        dropLayers();
        TFBImageObject* again = layerOf(keys);
        EXPECT_TRUE(again->IsEmpty());
        EXPECT_TRUE(keys->Warnings.Contains(wlIntegrity));
        EXPECT_EQ(QFileInfo(copy).size(), bytes.size() / 3);
    }
}

// A photo of far more pixels than its file's bytes (a one-colour poster, a scanned page: here
// 8000 x 8000 in a few kilobytes of a PNG) shows on the page at the cost of its screen copy,
// as the photo browser's thumbnail does: made small as it is read. It was refused for its
// claim and listed as damaged, so a book holding a flat 35-megapixel scan could not show or
// order it.
TEST_F(ImageObject, APhotoOfFarMorePixelsThanItsBytesShowsAtTheCostOfItsScreenCopy)
{
    const QString file = writePhoto(QStringLiteral("sound.png"), quadrantPicture(400, 300));
    TFBImageObject* o = imageObject(left(), "108;150;80;50;0");
    o->AssignFile(file);
    TFBObjectIni* keys = o->KeyStore();
    ASSERT_FALSE(o->IsEmpty());
    QString copy = homeFile(keys->Id + QStringLiteral(".imagex"));
    if (!QFileInfo::exists(copy))
        copy = homeFile(keys->Id + QStringLiteral(".image"));
    {
        QFile photo(copy);
        ASSERT_TRUE(photo.open(QIODevice::WriteOnly | QIODevice::Truncate));
        photo.write(test::hostile::pngZeroRows(8000, 8000, 1, 0));
    }
    keys->SetValue("cache", "0123456789abcdef0123456789abcdef");
    dropLayers();
    DecodeMemory::resetMostHeld();
    TFBImageObject* again = layerOf(keys);
    ASSERT_FALSE(again->IsEmpty());
    EXPECT_FALSE(keys->Warnings.Contains(wlIntegrity));
    EXPECT_LT(DecodeMemory::mostHeld(), std::int64_t(64) << 20);
    EXPECT_TRUE(again->HasRawBitmap());
}

// A book someone sends may hold a photo in a frame a fraction of a pixel wide, or crop a large
// photo to a small part: the page asks the door for the size it shows either way, where the
// tiny frame's PNG was decoded whole and the crop's JPEG decoded near whole (full size x
// screen / crop) and kept so, most of a gigabyte a photo beyond the decode budget.
TEST_F(ImageObject, EveryFrameDecodesItsPhotoAtTheSizeItShows)
{
    // A cropped JPEG: only the part shown is decoded, and shows as the crop.
    const QImage photo = quadrantPicture(6000, 4500);
    const QString file = writePhoto(QStringLiteral("large.jpg"), photo, "JPG");
    TFBImageObject* o = imageObject(left(), "108;150;80;60;0");
    o->AssignFile(file);
    ASSERT_FALSE(o->IsEmpty());
    const TRect crop = Rect(2700, 2025, 3300, 2475); // 600 x 450 about the centre
    o->Settings().CropRect = crop;
    o->Rebuild(RebuildFlag::ScreenPicture | RebuildFlag::AdjustedPicture | RebuildFlag::SaveCache);
    TFBObjectIni* keys = o->KeyStore();
    keys->SetValue("cache", "0123456789abcdef0123456789abcdef");
    dropLayers();
    DecodeMemory::resetMostHeld();
    TFBImageObject* again = nullptr;
    const qint64 growth = peakMemoryGrowth([&] { again = layerOf(keys); });
    ASSERT_FALSE(again->IsEmpty());
    EXPECT_LT(DecodeMemory::mostHeld(), std::int64_t(8) << 20);
    if (growth >= 0)
        EXPECT_LT(growth, qint64(40) << 20);
    expectShows(*again, photo.copy(crop.toQRect()), false, photo.size());
    // the whole photo is still there for an edit or a copy
    Bitmap32 whole;
    ASSERT_TRUE(again->LoadRawBitmap(&whole));
    EXPECT_EQ(QSize(whole.width(), whole.height()), photo.size());
    dropLayers();
    left().Clear(TFBSinglePage::FreeList | TFBSinglePage::DeleteObjectFiles);

    // A frame narrower than half a pixel on screen asks with the same rule as any other.
    const QString sound = writePhoto(QStringLiteral("sound.png"), quadrantPicture(400, 300));
    TFBImageObject* tiny = imageObject(left(), "108;150;0.05;0.05;0");
    tiny->AssignFile(sound);
    ASSERT_FALSE(tiny->IsEmpty());
    ASSERT_TRUE(tiny->GetScreenRect().width() <= 1);
    TFBObjectIni* tinyKeys = tiny->KeyStore();
    {
        QFile copy(homeFile(tinyKeys->Id + QStringLiteral(".image")));
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly | QIODevice::Truncate));
        copy.write(test::hostile::pngZeroRows(8000, 8000, 1, 0));
    }
    tinyKeys->SetValue("cache", "0123456789abcdef0123456789abcdef");
    dropLayers();
    DecodeMemory::resetMostHeld();
    layerOf(tinyKeys);
    EXPECT_LT(DecodeMemory::mostHeld(), std::int64_t(64) << 20);
}

namespace {

// A picture as a TGA of 24 bits: bottom-up and raw, or top-down in run-length packets of one
// pixel each, as simple writers write it.
QByteArray tgaOf(const QImage& image, bool runLength)
{
    QByteArray out(18, '\0');
    out[2] = char(runLength ? 10 : 2);
    out[12] = char(image.width() & 0xFF);
    out[13] = char(image.width() >> 8);
    out[14] = char(image.height() & 0xFF);
    out[15] = char(image.height() >> 8);
    out[16] = 24;
    out[17] = char(runLength ? 0x20 : 0);
    for (int row = 0; row < image.height(); ++row) {
        const int y = runLength ? row : image.height() - 1 - row;
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (runLength)
                out.append('\0');
            out.append(char(qBlue(p))).append(char(qGreen(p))).append(char(qRed(p)));
        }
    }
    return out;
}

// A picture as a PCX of three 8-bit planes, each byte stored as a run of one, as simple
// writers write it.
QByteArray pcxOf(const QImage& image)
{
    const int line = image.width() + image.width() % 2;
    QByteArray out(128, '\0');
    out[0] = 0x0A;
    out[1] = 5;
    out[2] = 1;
    out[3] = 8;
    out[8] = char((image.width() - 1) & 0xFF);
    out[9] = char((image.width() - 1) >> 8);
    out[10] = char((image.height() - 1) & 0xFF);
    out[11] = char((image.height() - 1) >> 8);
    out[65] = 3;
    out[66] = char(line & 0xFF);
    out[67] = char(line >> 8);
    out[68] = 1;
    for (int y = 0; y < image.height(); ++y)
        for (int plane = 0; plane < 3; ++plane)
            for (int x = 0; x < line; ++x) {
                const QRgb p = image.pixel(std::min(x, image.width() - 1), y);
                const int value = plane == 0 ? qRed(p) : plane == 1 ? qGreen(p) : qBlue(p);
                if (value >= 0xC0)
                    out.append(char(0xC1));
                out.append(char(value));
            }
    return out;
}

} // namespace

// A photo that is a TGA or a PCX shows on the page and is ordered, whether it was placed from
// its file or a book written elsewhere holds it: the book's copy is named ".image", as a
// JPEG's is, a TGA has no signature and a PCX a weak one, so the page refused a TGA where the
// photo browser showed it, and the order read a PCX as a JPEG and failed.
TEST_F(ImageObject, APhotoThatIsATgaOrAPcxShowsOnThePage)
{
    const QImage photo = quadrantPicture(400, 300);
    const struct {
        const char* what;
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"TGA, raw, bottom-up", "quadrants.tga", tgaOf(photo, false)},
        {"TGA, run-length, top-down", "quadrants.tga", tgaOf(photo, true)},
        {"PCX", "quadrants.pcx", pcxOf(photo)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = QDir(photos).filePath(QString::fromLatin1(c.name));
        {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(c.bytes);
        }
        TFBImageObject* placed = imageObject(left(), "108;150;80;50;0");
        placed->AssignFile(file);
        ASSERT_FALSE(placed->IsEmpty());
        expectShows(*placed, photo, false);
        TFBObjectIni* keys = placed->KeyStore();
        EXPECT_FALSE(keys->Warnings.Contains(wlIntegrity));

        // The same book opened again, its photo read from the book's own copy.
        keys->SetValue("cache", "0123456789abcdef0123456789abcdef");
        dropLayers();
        TFBImageObject* again = layerOf(keys);
        ASSERT_FALSE(again->IsEmpty());
        expectShows(*again, photo, false);
        EXPECT_FALSE(keys->Warnings.Contains(wlIntegrity));
        const QString order = QDir(photos).filePath(QStringLiteral("order"));
        ASSERT_TRUE(QDir().mkpath(order));
        EXPECT_TRUE(
            RenderOrderImage(keys->ObjectFileName(QStringLiteral(".image")), order, 300, 100, 75));
        dropLayers();
        left().Clear(TFBSinglePage::FreeList | TFBSinglePage::DeleteObjectFiles);
    }
}

TEST_F(ImageObject, SectionWithoutDataIsAnEmptyFrame)
{
    TFBImageObject* o = imageObject(left(), "108;150;80;50;0");
    EXPECT_TRUE(o->IsEmpty());
    EXPECT_FALSE(o->LoadFromIni(QString()));
    EXPECT_TRUE(o->KeyStore()->Warnings.Contains(wlEmpty));
    EXPECT_EQ(o->PlaceholderCaption(), ImageCaption());
    o->SaveToIni();
    EXPECT_FALSE(o->KeyStore()->HasKey("cache"));
    // the placeholder is painted
    const Bitmap32 buffer = paint();
    const QRect r = o->GetScreenRect();
    EXPECT_NE(buffer.pixel(r.center().x(), r.top() + 3), Color32White);
    // a photo that cannot be read leaves the frame empty
    QFile bad(temp.filePath(QStringLiteral("photos/bad.jpg")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a picture");
    bad.close();
    o->AssignFile(bad.fileName());
    EXPECT_TRUE(o->IsEmpty());
}

TEST_F(ImageObject, AssigningKeepsThePhotoWhenTheCopyCannotBeMade)
{
    const QString red = writePhoto(QStringLiteral("r.png"), quadrantPicture(200, 200));
    TFBImageObject* o = imageObject(left(), "108;150;80;50;0");
    o->AssignFile(red);
    const QString image = homeFile(o->KeyStore()->Id + QStringLiteral(".image"));
    const QByteArray bytes = fileBytes(image);
    ASSERT_FALSE(bytes.isEmpty());
    // the object's own photo file given again: the photo stays
    o->AssignFile(image);
    EXPECT_FALSE(o->IsEmpty());
    EXPECT_EQ(fileBytes(image), bytes);
    // a copy that fails: the old photo, its settings and keys stay
    const QByteArray data = o->KeyStore()->GetValue("data");
    TFBImageObject::CopyFileHook() = [](const QString&, const QString&) { return false; };
    QImage other(100, 100, QImage::Format_RGB32);
    other.fill(Qt::blue);
    o->AssignFile(writePhoto(QStringLiteral("b.png"), other));
    EXPECT_FALSE(o->IsEmpty());
    EXPECT_EQ(fileBytes(image), bytes);
    EXPECT_EQ(o->KeyStore()->GetValue("data"), data);
    EXPECT_TRUE(QFileInfo::exists(homeFile(o->KeyStore()->Id + QStringLiteral(".flt"))));
    // no temporary file is left behind
    for (const QString& name : listFolder(home))
        EXPECT_FALSE(name.startsWith(QStringLiteral("assign-"))) << name.toStdString();
}

// "\\" is a letter of a Linux file name: a photo so named is placed, and where the name
// read with "\\" as a separator also reaches a photo, the photo named is the one placed.
TEST_F(ImageObject, APhotoWhoseNameHoldsABackslashIsPlaced)
{
    ASSERT_TRUE(QDir(photos).mkpath(QStringLiteral("back")));
    writePhoto(QStringLiteral("back/slash.png"), quadrantPicture(50, 50));
    for (const char* name : {"back\\slash.png", "ends in\\.png", "two\\\\back\\.png"}) {
        SCOPED_TRACE(name);
        const QString file = writePhoto(QString::fromUtf8(name), quadrantPicture(200, 100));
        TFBImageObject* o = imageObject(left(), "108;150;80;50;0");
        o->AssignFile(file);
        ASSERT_FALSE(o->IsEmpty());
        EXPECT_EQ(o->Settings().OrientedWidth, 200);
        EXPECT_EQ(
            fileBytes(homeFile(o->KeyStore()->Id + QStringLiteral(".image"))), fileBytes(file));
        EXPECT_EQ(o->KeyStore()->GetValueUtf8("source"), file);
    }
}

TEST_F(ImageObject, SwapExchangesThePhotosAlsoWithoutSources)
{
    QImage redImage(120, 120, QImage::Format_RGB32);
    redImage.fill(QColor(220, 0, 0));
    QImage blueImage(120, 120, QImage::Format_RGB32);
    blueImage.fill(QColor(0, 0, 220));
    auto colourOf = [](TFBImageObject* o) {
        const Bitmap32& b = o->Cache().FullBitmap;
        return b.pixel(b.width() / 2, b.height() / 2);
    };
    for (const bool withSources : {true, false}) {
        SCOPED_TRACE(withSources);
        TFBImageObject* a = imageObject(left(), "60;60;50;50;0");
        TFBImageObject* b = imageObject(left(), "150;60;50;50;0");
        a->AssignFile(writePhoto(QStringLiteral("red.png"), redImage));
        b->AssignFile(writePhoto(QStringLiteral("blue.png"), blueImage));
        if (!withSources) {
            a->KeyStore()->SetValue("source", QByteArray());
            b->KeyStore()->SetValue("source", QByteArray());
        }
        const QString idA = a->KeyStore()->Id, idB = b->KeyStore()->Id;
        a->SwapImages(*b);
        EXPECT_EQ(a->KeyStore()->Id, idB);
        EXPECT_EQ(b->KeyStore()->Id, idA);
        ASSERT_FALSE(a->IsEmpty());
        ASSERT_FALSE(b->IsEmpty());
        EXPECT_TRUE(near(colourOf(a), 0xFF0000DCu, 8));
        EXPECT_TRUE(near(colourOf(b), 0xFFDC0000u, 8));
        EXPECT_TRUE(a->KeyStore()->GetValueUtf8("data").startsWith(QStringLiteral("{home}")));
        EXPECT_TRUE(QFileInfo::exists(homeFile(idA + QStringLiteral(".image"))));
        EXPECT_TRUE(QFileInfo::exists(homeFile(idB + QStringLiteral(".image"))));
        dropLayers();
        left().Clear(TFBSinglePage::FreeList | TFBSinglePage::DeleteObjectFiles);
    }
}

TEST_F(ImageObject, EditsAreSavedAndAFailedSaveIsAnIoErrorThatClosesTheUndoStep)
{
    int begun = 0, saved = 0, ended = 0;
    edit.UndoHooks.Begin = [&](int type) {
        EXPECT_EQ(type, UndoType::ImageAssign);
        ++begun;
        return true;
    };
    edit.UndoHooks.Record = [&](int form, const QString& id) {
        EXPECT_EQ(form, 2);
        EXPECT_EQ(id, edit.DoublePages[2]->LeftPage->Objects.back()->Id);
        ++saved;
    };
    edit.UndoHooks.End = [&](int) { ++ended; };
    // an empty frame takes the edited picture as its photo
    TFBImageObject* o = imageObject(left(), "108;150;80;50;0");
    Bitmap32 edited(Bitmap32(quadrantPicture(160, 120)));
    TFBImageProperties settings;
    settings.SourceChanged = true;
    o->ApplyEdit(edited, settings, true);
    EXPECT_FALSE(o->IsEmpty());
    const QString id = o->KeyStore()->Id;
    EXPECT_TRUE(QFileInfo::exists(homeFile(id + QStringLiteral(".image"))));
    EXPECT_EQ(o->KeyStore()->GetValueUtf8("data"), QStringLiteral("{home}\\") + id);
    EXPECT_EQ(begun, 1);
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(ended, 1);
    // a second edit goes to ".imagex", which is preferred from then on
    settings.Brightness = 30;
    o->ApplyEdit(edited, settings, false);
    EXPECT_TRUE(QFileInfo::exists(homeFile(id + QStringLiteral(".imagex"))));
    EXPECT_EQ(o->Settings().Brightness, 30);
    EXPECT_FALSE(o->Settings().SourceChanged);
    EXPECT_EQ(begun, 1);
    // ".imagex" cannot be written: an I/O error, the undo step is closed, the photo stays
    QFile::remove(homeFile(id + QStringLiteral(".imagex")));
    ASSERT_TRUE(QDir().mkpath(homeFile(id + QStringLiteral(".imagex"))));
    EXPECT_THROW(o->ApplyEdit(edited, settings, true), ImageFileError);
    EXPECT_EQ(begun, 2);
    EXPECT_EQ(ended, 2);
    EXPECT_FALSE(o->IsEmpty());
    EXPECT_EQ(o->Settings().Brightness, 30);
}

// Paging through a book (the preview, thumbnails, the workspace at other zooms) shows every
// photo again at other sizes; none of that may write into the book. A change still does.
TEST_F(ImageObject, ShowingAPhotoAgainWritesNothingIntoTheBook)
{
    TFBImageObject* o = imageObject(left(), "108;150;80;50;0");
    o->AssignFile(writePhoto(QStringLiteral("q.jpg"), quadrantPicture(1603, 1201), "JPG"));
    ASSERT_FALSE(o->IsEmpty());
    const QString flt = homeFile(o->KeyStore()->Id + QStringLiteral(".flt"));
    const QByteArray stored = fileBytes(flt);
    ASSERT_FALSE(stored.isEmpty());
    const auto inode = [&] {
        struct stat info {};
        return ::stat(QFile::encodeName(flt).constData(), &info) == 0 ? info.st_ino : 0;
    };
    const auto before = inode();
    for (const double scale : {0.137, 0.5, 1.0, 2.3}) {
        for (const std::uint8_t mode : {dmPreview, dmThumbnail, dmWorkspace}) {
            SCOPED_TRACE(QStringLiteral("scale %1, mode %2").arg(scale).arg(mode).toStdString());
            ImageView other;
            other.SetClientSize(QSize(700, 500));
            other.SetScale(scale);
            std::unique_ptr<TFBImageObject> again(static_cast<TFBImageObject*>(
                CreateLayoutObject<TFBImageObject>(&edit, mode, &other.Layers(), o->KeyStore())));
            ASSERT_FALSE(again->IsEmpty());
            EXPECT_EQ(inode(), before);
            EXPECT_EQ(fileBytes(flt), stored);
        }
    }
    o->SetBrightness(20);
    EXPECT_NE(fileBytes(flt), stored);
}

// A photo of the book that cannot be shown when its page is (its settings file cut short by
// a crash or a full disk, its picture damaged) stays in the book with every file it has:
// emptying the frame deleted them, and the next save left the photo out and said "saved".
TEST_F(ImageObject, APhotoThatCannotBeShownKeepsItsFilesAndKeys)
{
    struct Case {
        const char* what;
        const char* extension;
        std::function<QByteArray(const QByteArray&)> damage;
    };
    const Case cases[] = {
        {"settings shorter than their header", ".flt",
            [](const QByteArray&) { return QByteArray("settings"); }},
        {"settings cut in the middle", ".flt",
            [](const QByteArray& bytes) { return bytes.left(bytes.size() / 2); }},
        {"picture cut after its header", ".image",
            [](const QByteArray& bytes) { return bytes.left(200); }},
    };
    const QString photo = writePhoto(QStringLiteral("q.jpg"), quadrantPicture(640, 480), "JPG");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TFBImageObject* o = imageObject(left(), "108;150;80;50;0");
        o->AssignFile(photo);
        ASSERT_FALSE(o->IsEmpty());
        TFBObjectIni* keys = o->KeyStore();
        const QString damaged = homeFile(keys->Id + QLatin1String(c.extension));
        QFile file(damaged);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const QByteArray bytes = c.damage(file.readAll());
        ASSERT_TRUE(file.resize(0));
        file.write(bytes);
        file.close();
        std::map<QString, QByteArray> files;
        for (const QString& name : listFolder(home))
            if (name.startsWith(keys->Id) && !name.endsWith(QLatin1String(".cac")))
                files[name] = fileBytes(homeFile(name));
        const QByteArray data = keys->GetValue("data");
        const QByteArray source = keys->GetValue("source");

        // the page shown again, as paging back to it does
        dropLayers();
        keys->Layer = nullptr;
        layerOf(keys);
        EXPECT_EQ(keys->GetValue("data"), data);
        EXPECT_EQ(keys->GetValue("source"), source);
        for (const auto& [name, stored] : files)
            EXPECT_EQ(fileBytes(homeFile(name)), stored) << name.toStdString();
        EXPECT_TRUE(keys->MissingContentFiles().isEmpty());
    }
}

// A photo's paste decodes the clipboard's picture where the workspace has it decoded (off the
// GUI thread, behind the progress window, with Cancel), and one that cannot be pasted says
// why, where it was decoded on the GUI thread (11 to 48 s for a 14000 x 14000 claim) and a
// refusal only reached the log.
TEST_F(ImageObject, APasteDecodesWhereTheWorkspaceSaysAndARefusalIsSaid)
{
    const auto offer = [](const QByteArray& bytes) {
        auto* mime = new QMimeData;
        mime->setData(QStringLiteral("image/png"), bytes);
        QGuiApplication::clipboard()->setMimeData(mime);
    };
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(quadrantPicture(120, 90).save(&buffer, "PNG"));
    }
    std::thread::id decodedOn;
    int asked = 0;
    edit.DecodeOffGuiThread = [&](const std::function<void(std::atomic<bool>&)>& decode) {
        ++asked;
        std::thread worker([&] {
            decodedOn = std::this_thread::get_id();
            std::atomic<bool> stop{false};
            decode(stop);
        });
        worker.join();
        return true;
    };
    QStringList said;
    edit.PictureRefused = [&](const QString&, const std::exception_ptr& failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            said << QString::fromUtf8(error.what());
        }
    };
    QTemporaryDir privateTemp;
    const QByteArray oldTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", privateTemp.path().toLocal8Bit());
    offer(png);
    TFBImageObject* o = imageObject(left(), "60;60;40;40;0");
    o->PasteContent();
    EXPECT_EQ(asked, 1);
    EXPECT_NE(decodedOn, std::this_thread::get_id());
    ASSERT_FALSE(o->IsEmpty());
    EXPECT_EQ(o->Settings().SourceWidth, 120);
    EXPECT_TRUE(said.isEmpty());

    // a PNG cut short is said, and the photo stays
    offer(png.left(png.size() / 2));
    o->PasteContent();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(said.size(), 1);
    EXPECT_EQ(o->Settings().SourceWidth, 120);
    // a Cancel pastes nothing and says nothing
    edit.DecodeOffGuiThread = [](const std::function<void(std::atomic<bool>&)>&) { return false; };
    offer(png);
    o->PasteContent();
    EXPECT_EQ(said.size(), 1);
    if (oldTemp.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", oldTemp);
    QGuiApplication::clipboard()->clear();
    edit.DecodeOffGuiThread = nullptr;
    edit.PictureRefused = nullptr;
}

TEST_F(ImageObject, SettersClampAndContentGoesThroughTheClipboard)
{
    TFBImageObject* o = imageObject(left(), "108;150;80;50;0");
    o->AssignFile(writePhoto(QStringLiteral("q.png"), quadrantPicture(400, 300)));
    o->SetSharpness(12);
    EXPECT_EQ(o->Settings().Sharpness, 10);
    o->SetSharpness(-1);
    EXPECT_EQ(o->Settings().Sharpness, 0);
    o->SetBrightness(-150);
    EXPECT_EQ(o->Settings().Brightness, -100);
    o->SetBrightness(0);
    // the settings file follows every change
    TFBImageProperties stored;
    ASSERT_TRUE(
        ReadImagePropertiesFile(homeFile(o->KeyStore()->Id + QStringLiteral(".flt")), stored));
    EXPECT_EQ(stored.Sharpness, 0);

    // copy: the visible part (the box is wider than the photo: top and bottom cut) over white
    o->CopyContent();
    const QImage copied = QGuiApplication::clipboard()->image();
    ASSERT_FALSE(copied.isNull());
    EXPECT_EQ(copied.width(), 399);
    EXPECT_LT(copied.height(), 300);
    EXPECT_TRUE(near(copied.pixel(10, 10), QuadrantColors[0], 4));
    // a half turn: the copy is of the turned photo, cut where the frame shows it
    o->Rotate(2);
    o->CopyContent();
    const QImage turned = QGuiApplication::clipboard()->image();
    EXPECT_TRUE(near(turned.pixel(10, 10), QuadrantColors[3], 4));
    EXPECT_TRUE(
        near(turned.pixel(turned.width() - 10, turned.height() - 10), QuadrantColors[0], 4));
    o->Rotate(2);
    // paste into another frame
    // The paste goes through a file in the temporary folder; a private one keeps other test
    // programs running at the same time from leaving their own paste files in view.
    QTemporaryDir privateTemp;
    ASSERT_TRUE(privateTemp.isValid());
    const QByteArray oldTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", privateTemp.path().toLocal8Bit());
    TFBImageObject* other = imageObject(left(), "60;60;40;40;0");
    other->PasteContent();
    const QStringList leftBehind
        = QDir(QDir::tempPath()).entryList({QStringLiteral("paste_from_clipboard*")});
    if (oldTemp.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", oldTemp);
    ASSERT_FALSE(other->IsEmpty());
    EXPECT_EQ(other->Settings().SourceWidth, copied.width());
    for (const QString& name : leftBehind)
        ADD_FAILURE() << "left behind: " << name.toStdString();
    // the hint names the frame and the pixels it needs
    EXPECT_TRUE(o->GetHint().contains(QStringLiteral("945"))) << o->GetHint().toStdString();
}

} // namespace
} // namespace albumen::test
