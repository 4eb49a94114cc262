#include "FileSizeLimit.h"
#include "PhotoTestSupport.h"

#include "imaging/photo/BitmapHelpers.h"
#include "imaging/photo/ImageFilter.h"
#include "imaging/photo/ImageProperties.h"
#include "imaging/photo/OrderRender.h"
#include "imaging/photo/ZTImageTools.h"
#include "platform/bitmap/JpegCodec.h"

#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace albumen;
using namespace albumen::phototest;

namespace {

class OrderRender : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir(library.path()).mkpath(QStringLiteral("photos"));
        QDir(library.path()).mkpath(QStringLiteral("order"));
    }
    QString photo(const QString& name) const
    {
        return library.path() + QStringLiteral("/photos/") + name;
    }
    QString order() const { return library.path() + QStringLiteral("/order"); }
    QString rendered(const QString& name) const { return order() + QStringLiteral("/") + name; }

    // A 400 x 300 photo: left half red, right half blue.
    QString writePhoto(const QString& name, int width = 400, int height = 300) const
    {
        const Bitmap32 picture = makeBitmap(width, height,
            [=](int x, int) { return x < width / 2 ? color32(220, 0, 0) : color32(0, 0, 220); });
        EXPECT_TRUE(picture.image().save(photo(name), "PNG"));
        return photo(name);
    }
    void writeSettings(const QString& name, const TFBImageProperties& p) const
    {
        ASSERT_TRUE(WriteImagePropertiesFile(photo(name), p));
    }
    static QImage readJpeg(const QString& file)
    {
        QImageReader reader(file, "jpeg");
        return reader.read();
    }
    // "masked.png", placed whole under a mask that keeps its left half; the caller writes
    // the settings as "masked.flt".
    TFBImageProperties halfMaskedPhoto()
    {
        library.writeMask(QStringLiteral("half"), QStringLiteral("square"),
            makeBitmap(2, 1, [](int x, int) { return x == 0 ? Color32White : Color32Black; }));
        writePhoto(QStringLiteral("masked.png"));
        TFBImageProperties p;
        p.FitWhole = true;
        p.MaskFrame.Kind = mfSquareMask;
        p.MaskFrame.EffectName = QStringLiteral("half");
        return p;
    }

    EffectLibrary library;
};

} // namespace

TEST_F(OrderRender, UnsetCropRendersTheWholePhotoCutToThePlacedAspect)
{
    writePhoto(QStringLiteral("Holiday.PNG"));
    ASSERT_TRUE(RenderOrderImage(photo(QStringLiteral("Holiday.PNG")), order(), 100, 40.0f, 30.0f));
    const QImage image = readJpeg(rendered(QStringLiteral("holiday.image")));
    ASSERT_FALSE(image.isNull());
    // 40 x 30 mm at 100 dpi: 157 x 118 pixels.
    EXPECT_EQ(image.size(), QSize(157, 118));
    EXPECT_GT(qRed(image.pixel(20, 60)), 180);
    EXPECT_GT(qBlue(image.pixel(137, 60)), 180);
    EXPECT_FALSE(QFileInfo::exists(rendered(QStringLiteral("holiday.ach"))));

    QString error;
    const QByteArray identified = runTool(QStringLiteral("/usr/bin/identify"),
        {QStringLiteral("-format"), QStringLiteral("%m %w %h"),
            rendered(QStringLiteral("holiday.image"))},
        &error);
    if (error.isEmpty()) {
        EXPECT_EQ(identified, QByteArray("JPEG 157 118"));
    }
}

TEST_F(OrderRender, FitWholeKeepsTheAspectAndOrientationAndCropApply)
{
    writePhoto(QStringLiteral("wide.png"), 400, 200);
    TFBImageProperties fit;
    fit.FitWhole = true;
    writeSettings(QStringLiteral("wide.flt"), fit);
    ASSERT_TRUE(RenderOrderImage(photo(QStringLiteral("wide.png")), order(), 100, 40.0f, 30.0f));
    // Box 157 x 118, picture 2:1: 157 x round(78.5) = 157 x 78.
    EXPECT_EQ(readJpeg(rendered(QStringLiteral("wide.image"))).size(), QSize(157, 78));

    // A quarter turn clockwise puts the red half on top; the crop keeps only that.
    writePhoto(QStringLiteral("turn.png"));
    TFBImageProperties p;
    p.Orientation = QStringLiteral("3012");
    p.FitWhole = true;
    p.CropRect = Rect(0, 0, 300, 200);
    writeSettings(QStringLiteral("turn.flt"), p);
    ASSERT_TRUE(RenderOrderImage(photo(QStringLiteral("turn.png")), order(), 100, 30.0f, 20.0f));
    const QImage image = readJpeg(rendered(QStringLiteral("turn.image")));
    ASSERT_EQ(image.size(), QSize(118, 79));
    for (QPoint at : {QPoint(5, 5), QPoint(112, 5), QPoint(59, 40), QPoint(5, 73), QPoint(112, 73)})
        EXPECT_GT(qRed(image.pixel(at)), 180) << at.x() << "," << at.y();
}

TEST_F(OrderRender, MaskedPhotoGetsATransparencyFile)
{
    TFBImageProperties p = halfMaskedPhoto();
    p.MaskFrame.UseColor = true; // plays no part in the order
    writeSettings(QStringLiteral("masked.flt"), p);
    ASSERT_TRUE(RenderOrderImage(photo(QStringLiteral("masked.png")), order(), 100, 40.0f, 30.0f));

    const QString ach = rendered(QStringLiteral("masked.ach"));
    QFile file(ach);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray png = file.readAll();
    ASSERT_GT(png.size(), 26);
    EXPECT_EQ(png.mid(1, 3), QByteArray("PNG"));
    EXPECT_EQ(int(png[24]), 8); // bit depth
    // Grey levels only: Qt stores a grey palette as an 8-bit grey image, which every reader
    // takes the same way.
    EXPECT_TRUE(int(png[25]) == 0 || int(png[25]) == 3) << int(png[25]);
    const QImage alpha(ach);
    ASSERT_EQ(alpha.size(), QSize(157, 118));
    EXPECT_EQ(qGray(alpha.pixel(10, 50)), 255);
    EXPECT_EQ(qGray(alpha.pixel(140, 50)), 0);
    // The JPEG keeps the whole picture; the cut lives in the transparency file.
    EXPECT_GT(qBlue(readJpeg(rendered(QStringLiteral("masked.image"))).pixel(140, 50)), 180);
}

// A disk that fills up during the rendering: the rendering fails, and the picture and
// transparency files of an earlier rendering stay as they were.
TEST_F(OrderRender, AFullDiskFailsTheRenderingAndKeepsTheEarlierFiles)
{
    writeSettings(QStringLiteral("masked.flt"), halfMaskedPhoto());
    ASSERT_TRUE(RenderOrderImage(photo(QStringLiteral("masked.png")), order(), 100, 40.0f, 30.0f));
    const auto contents = [](const QString& name) {
        QFile file(name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray picture = contents(rendered(QStringLiteral("masked.image")));
    const QByteArray alpha = contents(rendered(QStringLiteral("masked.ach")));

    LogCapture log;
    {
        const albumen::test::ScopedFileSizeLimit full(64);
        EXPECT_FALSE(
            RenderOrderImage(photo(QStringLiteral("masked.png")), order(), 120, 40.0f, 30.0f));
    }
    EXPECT_EQ(contents(rendered(QStringLiteral("masked.image"))), picture);
    EXPECT_EQ(contents(rendered(QStringLiteral("masked.ach"))), alpha);
    EXPECT_EQ(QDir(order()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST_F(OrderRender, FailuresWriteNothing)
{
    LogCapture log;
    EXPECT_FALSE(
        RenderOrderImage(photo(QStringLiteral("absent.png")), order(), 300, 100.0f, 100.0f));

    writePhoto(QStringLiteral("broken.png"));
    {
        QFile flt(photo(QStringLiteral("broken.flt")));
        ASSERT_TRUE(flt.open(QIODevice::WriteOnly));
        flt.write(QByteArray("FLTR\x20\0\0\0\1\0\x10\0", 12));
    }
    EXPECT_FALSE(RenderOrderImage(photo(QStringLiteral("broken.png")), order(), 100, 40.0f, 30.0f));

    writePhoto(QStringLiteral("nomask.png"));
    TFBImageProperties p;
    p.MaskFrame.Kind = mfRoundMask;
    p.MaskFrame.EffectName = QStringLiteral("vanished");
    writeSettings(QStringLiteral("nomask.flt"), p);
    EXPECT_FALSE(RenderOrderImage(photo(QStringLiteral("nomask.png")), order(), 100, 40.0f, 30.0f));

    writePhoto(QStringLiteral("outside.png"));
    p = TFBImageProperties();
    p.CropRect = Rect(500, 400, 600, 500); // lies wholly outside the picture
    writeSettings(QStringLiteral("outside.flt"), p);
    EXPECT_FALSE(
        RenderOrderImage(photo(QStringLiteral("outside.png")), order(), 100, 40.0f, 30.0f));

    writePhoto(QStringLiteral("flat.png"));
    EXPECT_FALSE(RenderOrderImage(photo(QStringLiteral("flat.png")), order(), 100, 40.0f, 0.0f));

    EXPECT_TRUE(QDir(order()).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(log.lines.isEmpty());
}

TEST_F(OrderRender, AFramedPhotoFailsWithoutItsFrameFileAndReachesTheFrameEngine)
{
    writePhoto(QStringLiteral("framed.png"));
    TFBImageProperties p;
    p.FitWhole = true;
    p.MaskFrame.Kind = mfFrame;
    p.MaskFrame.EffectName = QStringLiteral("gold");
    p.MaskFrame.FrameWidth = 2.54f; // a tenth of an inch: 10 pixels at 100 dpi
    writeSettings(QStringLiteral("framed.flt"), p);
    {
        LogCapture log;
        EXPECT_FALSE(
            RenderOrderImage(photo(QStringLiteral("framed.png")), order(), 100, 40.0f, 30.0f));
        EXPECT_TRUE(QDir(order()).entryList(QDir::Files).isEmpty());
        EXPECT_TRUE(log.lines.join(u'\n').contains(QStringLiteral("gold")))
            << log.lines.join(u'\n').toStdString();
    }

    // With a frame engine the whole rendered picture is framed, the width rounded to pixels.
    TRect seenRect;
    double seenWidth = 0;
    TFrameEffectServices services;
    services.ApplyFrame
        = [&](Bitmap32& bitmap, const QString&, const TRect& rect, Color32, double width) {
              seenRect = rect;
              seenWidth = width;
              bitmap.fillRect(QRect(0, 0, bitmap.width(), 10), color32(0, 255, 0));
          };
    SetFrameEffectServices(services);
    const bool rendered
        = RenderOrderImage(photo(QStringLiteral("framed.png")), order(), 100, 40.0f, 30.0f);
    SetFrameEffectServices({});
    ASSERT_TRUE(rendered);
    EXPECT_EQ(seenRect, Rect(0, 0, 157, 118));
    EXPECT_EQ(seenWidth, 10.0);
    EXPECT_GT(qGreen(readJpeg(this->rendered(QStringLiteral("framed.image"))).pixel(78, 4)), 200);
}

TEST_F(OrderRender, AFrameFileFramesTheRenderedPhoto)
{
    LogCapture log;
    writePhoto(QStringLiteral("framed.png"));
    TFBImageProperties p;
    p.FitWhole = true;
    p.MaskFrame.Kind = mfFrame;
    p.MaskFrame.EffectName = QStringLiteral("gold");
    p.MaskFrame.FrameWidth = 2.54f; // 10 pixels at 100 dpi
    p.MaskFrame.Color = 0xFFFFD700;
    writeSettings(QStringLiteral("framed.flt"), p);
    // Without its frame file the photo is not rendered at all.
    EXPECT_FALSE(RenderOrderImage(photo(QStringLiteral("framed.png")), order(), 100, 40.0f, 30.0f));
    EXPECT_FALSE(QFileInfo::exists(rendered(QStringLiteral("framed.image"))));
    ASSERT_FALSE(log.lines.isEmpty());
    EXPECT_TRUE(log.lines.last().contains(QStringLiteral("gold")));

    // A stroke-mode oval frame: a band along the outline, transparent outside it.
    library.writeFrame(QStringLiteral("gold"),
        "<svg><rendering width=\"100\" height=\"80\" mode=\"stroke\"/>"
        "<ellipse cx=\"0\" cy=\"0\" rx=\"50\" ry=\"40\"/></svg>");
    ASSERT_TRUE(RenderOrderImage(photo(QStringLiteral("framed.png")), order(), 100, 40.0f, 30.0f));
    const QImage image = readJpeg(rendered(QStringLiteral("framed.image")));
    const QImage alpha(rendered(QStringLiteral("framed.ach")));
    ASSERT_EQ(image.size(), QSize(157, 118));
    ASSERT_EQ(alpha.size(), image.size());
    EXPECT_EQ(qGray(alpha.pixel(0, 0)), 0); // outside the frame
    EXPECT_EQ(qGray(alpha.pixel(156, 117)), 0);
    EXPECT_EQ(qGray(alpha.pixel(6, 59)), 255); // the band, in the frame colour
    EXPECT_GT(qRed(image.pixel(6, 59)), 200);
    EXPECT_GT(qGreen(image.pixel(6, 59)), 170);
    EXPECT_LT(qBlue(image.pixel(6, 59)), 80);
    EXPECT_EQ(qGray(alpha.pixel(40, 59)), 255); // the photo inside
    EXPECT_GT(qRed(image.pixel(40, 59)), 180);
    EXPECT_LT(qGreen(image.pixel(40, 59)), 60);
    EXPECT_GT(qBlue(image.pixel(120, 59)), 180);
}

TEST_F(OrderRender, ReportsBetweenStepsAndStopsWhenCancelled)
{
    writePhoto(QStringLiteral("steps.png"));
    std::vector<int> reports;
    ASSERT_TRUE(RenderOrderImage(photo(QStringLiteral("steps.png")), order(), 100, 40.0f, 30.0f,
        [&](int percent, bool&) { reports.push_back(percent); }));
    // Load, orientation, crop, resize, adjustments, mask or frame, files written.
    EXPECT_EQ(reports, (std::vector<int>{14, 28, 42, 57, 71, 85, 100}));

    // Cancelled after the resize: nothing is written, and the reason is logged.
    QFile::remove(rendered(QStringLiteral("steps.image")));
    LogCapture log;
    reports.clear();
    EXPECT_FALSE(RenderOrderImage(photo(QStringLiteral("steps.png")), order(), 100, 40.0f, 30.0f,
        [&](int percent, bool& cancel) {
            reports.push_back(percent);
            cancel = percent >= 57;
        }));
    EXPECT_EQ(reports, (std::vector<int>{14, 28, 42, 57}));
    EXPECT_TRUE(QDir(order()).entryList(QDir::Files).isEmpty());
    ASSERT_FALSE(log.lines.isEmpty());
    EXPECT_TRUE(log.lines.last().contains(QStringLiteral("cancelled")));
}

// Without FitWhole the photo is cut, centred, to the placed box's aspect before it is
// resized; a box of a clearly different shape shows which part is kept.
TEST_F(OrderRender, APhotoIsCutCentredToThePlacedAspect)
{
    // 400 x 300: stripes of 100 rows (green, red, blue) and, across them, a white middle third
    // of the columns.
    const Bitmap32 picture = makeBitmap(400, 300, [](int x, int y) {
        if (x >= 133 && x < 267)
            return Color32White;
        return y < 100 ? color32(0, 200, 0) : y < 200 ? color32(200, 0, 0) : color32(0, 0, 200);
    });
    ASSERT_TRUE(picture.image().save(photo(QStringLiteral("stripes.png")), "PNG"));
    struct Case {
        float width, height; // placed, in mm at 100 dpi
        QSize size; // rendered
        QPoint probe;
        QRgb (*expected)();
    } cases[] = {
        // A wide box of 157 x 39 pixels: a = 4.0256, h' = Round(400 / a) = 99 rows from
        // 150 - 49 = 101, all within the red stripe; columns all kept (white in the middle).
        {40.0f, 10.0f, QSize(157, 39), QPoint(5, 2), [] { return qRgb(200, 0, 0); }},
        {40.0f, 10.0f, QSize(157, 39), QPoint(5, 36), [] { return qRgb(200, 0, 0); }},
        {40.0f, 10.0f, QSize(157, 39), QPoint(78, 20), [] { return qRgb(255, 255, 255); }},
        // A tall box of 39 x 157 pixels: w' = Round(a x 300) = 75 columns from 200 - 37 = 163,
        // all within the white third; rows all kept.
        {10.0f, 40.0f, QSize(39, 157), QPoint(2, 5), [] { return qRgb(255, 255, 255); }},
        {10.0f, 40.0f, QSize(39, 157), QPoint(36, 150), [] { return qRgb(255, 255, 255); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
            << c.width << " x " << c.height << " at " << c.probe.x() << "," << c.probe.y());
        ASSERT_TRUE(RenderOrderImage(
            photo(QStringLiteral("stripes.png")), order(), 100, c.width, c.height));
        const QImage image = readJpeg(rendered(QStringLiteral("stripes.image")));
        ASSERT_EQ(image.size(), c.size);
        const QRgb seen = image.pixel(c.probe);
        const QRgb want = c.expected();
        EXPECT_NEAR(qRed(seen), qRed(want), 12);
        EXPECT_NEAR(qGreen(seen), qGreen(want), 12);
        EXPECT_NEAR(qBlue(seen), qBlue(want), 12);
    }
}

namespace {

// The order rendering of a JPEG the plain way: the whole photo decoded, turned, cut to the
// crop and to the placed aspect, resized and written (no adjustments). The rendering decodes
// only the printed part of a JPEG and turns only that; it must write the very same file.
QByteArray plainRendering(
    const QByteArray& jpeg, const TFBImageProperties& p, int resolution, float width, float height)
{
    Bitmap32 b = decodeJpeg(jpeg);
    ApplyOrientation(b, p.Orientation);
    const TRect& crop = p.CropRect;
    if (!(crop.Left == 0 && crop.Right == 0)
        && (crop.Left > 0 || crop.Top > 0 || crop.Right < b.width() || crop.Bottom < b.height()))
        CropBitmap32ToRect(b, crop.Intersected(Rect(0, 0, b.width(), b.height())));
    const int placedWidth = int(std::lrint(width / 25.4 * resolution));
    const int placedHeight = int(std::lrint(height / 25.4 * resolution));
    int targetWidth = placedWidth, targetHeight = placedHeight;
    if (p.FitWhole) {
        const double r = double(b.width()) / double(b.height());
        if (double(placedWidth) / double(placedHeight) > r)
            targetWidth = int(std::lrint(placedHeight * r));
        else
            targetHeight = int(std::lrint(placedWidth / r));
    } else {
        const float aspect = float(placedWidth) / float(placedHeight);
        const int w = b.width(), h = b.height();
        if (aspect >= float(w) / float(h)) {
            const int newHeight = int(std::lrint(w / aspect));
            CropBitmap32(b, 0, h / 2 - newHeight / 2, w, newHeight);
        } else {
            const int newWidth = int(std::lrint(aspect * h));
            CropBitmap32(b, w / 2 - newWidth / 2, 0, newWidth, h);
        }
    }
    StretchBitmap32(b, targetWidth, targetHeight, StretchFilter::Lanczos);
    return encodeJpeg(b, 90);
}

} // namespace

TEST_F(OrderRender, AJpegPhotoDecodesOnlyItsPrintedPartToTheSameFile)
{
    // A textured 640 x 424 photo with a different colour in every corner, so that a part
    // taken from the wrong place or turned the wrong way shows.
    const Bitmap32 picture = makeBitmap(640, 424, [](int x, int y) {
        const unsigned texture = unsigned((x * 7 + y * 13) % 23);
        return color32(
            (x < 320 ? 200 : 40) + texture, (y < 212 ? 180 : 30) + texture, (x * 255 / 640));
    });
    const QByteArray jpeg = encodeJpeg(picture, 92);
    QFile file(photo(QStringLiteral("Trip.jpg")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(jpeg);
    file.close();
    const struct {
        TRect crop;
        bool fitWhole;
        float width, height; // placed, in mm at 100 dpi
    } cuts[] = {
        {Rect(0, 0, 0, 0), false, 40.0f, 30.0f},
        {Rect(37, 21, 301, 250), false, 40.0f, 30.0f},
        {Rect(37, 21, 301, 250), false, 20.0f, 45.0f},
        {Rect(5, 50, 2000, 2000), true, 50.0f, 50.0f},
    };
    for (const auto& row : RotationTable) {
        for (const auto& c : cuts) {
            TFBImageProperties p;
            p.Orientation = QString::fromLatin1(row.Key);
            p.CropRect = c.crop;
            p.FitWhole = c.fitWhole;
            writeSettings(QStringLiteral("Trip.flt"), p);
            SCOPED_TRACE(testing::Message()
                << row.Key << " crop " << c.crop.Left << "," << c.crop.Top << " placed " << c.width
                << " x " << c.height);
            ASSERT_TRUE(RenderOrderImage(
                photo(QStringLiteral("Trip.jpg")), order(), 100, c.width, c.height));
            QFile rendering(rendered(QStringLiteral("trip.image")));
            ASSERT_TRUE(rendering.open(QIODevice::ReadOnly));
            EXPECT_TRUE(rendering.readAll() == plainRendering(jpeg, p, 100, c.width, c.height));
        }
    }

    // Printed at under half its size, the part is decoded reduced by libjpeg and then resized:
    // the same size, and within a level or so of the plain way on average.
    for (const auto& row : RotationTable) {
        TFBImageProperties p;
        p.Orientation = QString::fromLatin1(row.Key);
        p.CropRect = Rect(100, 80, 380, 300);
        writeSettings(QStringLiteral("Trip.flt"), p);
        SCOPED_TRACE(row.Key);
        ASSERT_TRUE(RenderOrderImage(photo(QStringLiteral("Trip.jpg")), order(), 100, 12.0f, 9.0f));
        const QImage reduced = readJpeg(rendered(QStringLiteral("trip.image")));
        const Bitmap32 plain = decodeJpeg(plainRendering(jpeg, p, 100, 12.0f, 9.0f));
        ASSERT_EQ(reduced.size(), QSize(plain.width(), plain.height()));
        double difference = 0;
        for (int y = 0; y < plain.height(); ++y)
            for (int x = 0; x < plain.width(); ++x) {
                const QRgb a = reduced.pixel(x, y);
                const Color32 b = plain.pixel(x, y);
                difference += std::abs(qRed(a) - int(redOf(b)))
                    + std::abs(qGreen(a) - int(greenOf(b))) + std::abs(qBlue(a) - int(blueOf(b)));
            }
        difference /= 3.0 * plain.width() * plain.height();
        EXPECT_LE(difference, 1.5);
    }
}

TEST_F(OrderRender, CropImageFile)
{
    writePhoto(QStringLiteral("Back.png"), 40, 30);
    ASSERT_TRUE(CropImageFile(photo(QStringLiteral("Back.png")), order(), Rect(5, 5, 25, 20)));
    const QImage cut(rendered(QStringLiteral("back.png")));
    EXPECT_EQ(cut.size(), QSize(20, 15));
    EXPECT_EQ(cut.pixel(0, 0), qRgb(220, 0, 0));
    EXPECT_EQ(cut.pixel(19, 0), qRgb(0, 0, 220));

    ASSERT_TRUE(CropImageFile(photo(QStringLiteral("Back.png")), order(), Rect(-1, -1, 100, 100)));
    EXPECT_EQ(QImage(rendered(QStringLiteral("back.png"))).size(), QSize(40, 30));

    LogCapture log;
    EXPECT_FALSE(CropImageFile(photo(QStringLiteral("Back.png")), order(), Rect(30, 20, 50, 40)));
    ASSERT_FALSE(log.lines.isEmpty());
    EXPECT_TRUE(
        log.lines.last().contains(QStringLiteral("Crop failed: 30 - 20 - 50 -40 / 20 - 20")));
    EXPECT_FALSE(CropImageFile(photo(QStringLiteral("none.png")), order(), Rect(0, 0, 1, 1)));
}

TEST(FreeRotation, ZoomForEveryAngle)
{
    EXPECT_DOUBLE_EQ(RotationZoom(300, 200, RotateFit::FillFrame, 0), 1.0);
    EXPECT_DOUBLE_EQ(RotationZoom(300, 200, RotateFit::FillFrame, 90), 1.5);
    EXPECT_DOUBLE_EQ(RotationZoom(300, 200, RotateFit::FillFrame, 180), 1.0);
    EXPECT_DOUBLE_EQ(RotationZoom(300, 200, RotateFit::FillFrame, -270), 1.5);
    EXPECT_DOUBLE_EQ(RotationZoom(300, 200, RotateFit::FillFrame, -30),
        RotationZoom(300, 200, RotateFit::FillFrame, 30));
    EXPECT_DOUBLE_EQ(RotationZoom(200, 100, RotateFit::ShowWhole, 90), 0.5);
    for (QSize size : {QSize(300, 200), QSize(1000, 1), QSize(1, 1), QSize(7, 3000)})
        for (double angle = -720; angle <= 720; angle += 0.25) {
            const double z = RotationZoom(size.width(), size.height(), RotateFit::FillFrame, angle);
            ASSERT_TRUE(std::isfinite(z) && z > 0)
                << size.width() << "x" << size.height() << " " << angle;
            const double w = RotationZoom(size.width(), size.height(), RotateFit::ShowWhole, angle);
            ASSERT_TRUE(std::isfinite(w) && w > 0 && w <= 1.0 + 1e-12);
        }
}

TEST(FreeRotation, QuarterTurnOfASquareMovesItsCorners)
{
    const Bitmap32 source = makeBitmap(20, 20, [](int x, int y) {
        return x < 10 ? (y < 10 ? color32(255, 0, 0) : color32(0, 255, 0))
                      : (y < 10 ? color32(0, 0, 255) : Color32White);
    });
    Bitmap32 bitmap = source;
    RotateBitmap32(bitmap, RotateFit::FillFrame, 90.0f);
    ASSERT_EQ(bitmap.width(), 20);
    // Counter-clockwise: the top-left quadrant goes to the bottom-left, top-right to top-left.
    EXPECT_EQ(bitmap.pixel(5, 15), color32(255, 0, 0));
    EXPECT_EQ(bitmap.pixel(5, 5), color32(0, 0, 255));
    EXPECT_EQ(bitmap.pixel(15, 15), color32(0, 255, 0));
    EXPECT_EQ(bitmap.drawMode(), source.drawMode());

    Bitmap32 still = source;
    RotateBitmap32(still, RotateFit::ShowWhole, 0.0f);
    EXPECT_EQ(still.pixel(5, 5), color32(255, 0, 0));
    EXPECT_EQ(still.pixel(14, 14), Color32White);
    EXPECT_EQ(alphaOf(still.pixel(0, 7)), 0u); // the outermost pixels were made transparent

    Bitmap32 empty;
    RotateBitmap32(empty, RotateFit::FillFrame, 33.0f);
    EXPECT_TRUE(empty.empty());
}
