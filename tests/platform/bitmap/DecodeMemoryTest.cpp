#include "platform/bitmap/DecodeMemory.h"
#include "platform/bitmap/ImageCodec.h"
#include "platform/bitmap/ImageFileError.h"

#include <QBuffer>
#include <QImageWriter>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace albumen::test {
namespace {

// Sets the budget for one test and puts the machine's back after it.
class BudgetOf {
public:
    explicit BudgetOf(std::int64_t bytes) : before_(DecodeMemory::capacity())
    {
        DecodeMemory::setCapacity(bytes);
        DecodeMemory::resetMostHeld();
    }
    ~BudgetOf() { DecodeMemory::setCapacity(before_); }

private:
    std::int64_t before_;
};

QByteArray written(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    EXPECT_TRUE(writer.write(image)) << format;
    return bytes;
}

// A picture with something in it: diagonal bands.
QImage bands(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = qRgb((x + y) & 0xFF, (x * 3) & 0xFF, (y * 5) & 0xFF);
    }
    return image;
}

// A GIF of one pixel on a logical screen of `width` x `height`.
QByteArray gifOnScreen(int width, int height)
{
    QByteArray gif("GIF89a");
    const auto put16 = [&](int v) {
        gif += char(v & 0xFF);
        gif += char(v >> 8);
    };
    put16(width);
    put16(height);
    gif += QByteArray("\x80\x00\x00", 3); // a global colour table of two entries
    gif += QByteArray("\x00\x00\x00\xFF\xFF\xFF", 6);
    gif += QByteArray("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10); // one 1 x 1 frame
    gif += QByteArray("\x02\x02\x44\x01\x00\x3B", 6); // its LZW data and the trailer
    return gif;
}

// Asked for a small copy, every kind comes back made small, whatever its decoder can do:
// the picture at the size it was decoded in never leaves the decode (whose memory is
// counted only while it runs).
TEST(DecodeMemory, APictureAskedForSmallComesBackSmallInEveryKind)
{
    const QImage picture = bands(1500, 1100);
    const struct {
        const char* format;
        ImageKind kind;
    } kinds[] = {{"png", ImageKind::Png}, {"bmp", ImageKind::Bmp}, {"tiff", ImageKind::Tiff},
        {"jpeg", ImageKind::Jpeg}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.format);
        const Bitmap32 small = decodeImage(written(picture, k.format), k.kind, QSize(128, 128));
        EXPECT_GE(small.width(), 128);
        EXPECT_GE(small.height(), 128);
        EXPECT_LT(small.height(), 256) << "no more than twice what covers the size asked for";
        EXPECT_EQ(DecodeMemory::held(), 0);
    }
    // JPEG's DCT scaling stops at an eighth; the rest is halved as the other kinds are.
    const Bitmap32 large
        = decodeImage(written(bands(4000, 3000), "jpeg"), ImageKind::Jpeg, QSize(100, 100));
    EXPECT_LT(large.height(), 200);
}

// The budget counts a picture decoded to be made small until it is dropped: within a holding
// scope the decode's lease outlives the decoder, and ends with the scope.
TEST(DecodeMemory, AHoldingScopeKeepsTheLeasesOfItsDecodesUntilItEnds)
{
    const BudgetOf budget(std::int64_t(256) << 20);
    const QByteArray png = written(bands(1000, 1000), "png");
    {
        const DecodeMemory::Holding holding;
        const Bitmap32 whole = decodeImage(png, ImageKind::Png);
        EXPECT_EQ(whole.width(), 1000);
        const std::int64_t one = DecodeMemory::held();
        EXPECT_GE(one, 1000 * 1000 * 4) << "the decode's lease outlived its decoder";
        {
            const DecodeMemory::Holding inner;
            decodeImage(png, ImageKind::Png);
            EXPECT_EQ(DecodeMemory::held(), 2 * one);
        }
        EXPECT_EQ(DecodeMemory::held(), one) << "the inner scope gave back its own";
    }
    EXPECT_EQ(DecodeMemory::held(), 0);
}

// A GIF is drawn by Qt onto its whole logical screen: the decode is budgeted for that, not
// for the frame inside it.
TEST(DecodeMemory, AGifIsBudgetedForItsLogicalScreen)
{
    const BudgetOf budget(std::int64_t(256) << 20);
    const Bitmap32 drawn = decodeImage(gifOnScreen(1024, 1000), ImageKind::Gif);
    EXPECT_EQ(drawn.width(), 1024);
    EXPECT_GE(DecodeMemory::mostHeld(), 1024 * 1000 * 4);
}

// A large decode (more than a quarter of the budget) leaves a quarter to the small ones: an
// ordinary photo goes ahead at once while large pictures hold or wait for the rest.
TEST(DecodeMemory, SmallDecodesDoNotWaitBehindLargeOnes)
{
    const std::int64_t megabyte = std::int64_t(1) << 20;
    const BudgetOf budget(400 * megabyte);
    DecodeMemory::Lease first = DecodeMemory::take(250 * megabyte, "test", 1, 1);
    std::atomic<bool> secondTaken{false};
    std::thread second([&] {
        // 370 MB would fit the budget, but not the large ones' three quarters of it
        const DecodeMemory::Lease lease = DecodeMemory::take(120 * megabyte, "test", 1, 1);
        secondTaken = true;
    });
    std::atomic<bool> smallTaken{false};
    std::thread small([&] {
        const DecodeMemory::Lease lease = DecodeMemory::take(60 * megabyte, "test", 1, 1);
        smallTaken = true;
    });
    // Generous: the small one needs no other lease to end.
    for (int i = 0; i < 1000 && !smallTaken; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(smallTaken) << "a small decode waited behind the large ones";
    EXPECT_FALSE(secondTaken) << "the large ones took more than three quarters";
    first = DecodeMemory::Lease();
    second.join();
    small.join();
    EXPECT_TRUE(secondTaken);
    EXPECT_EQ(DecodeMemory::held(), 0);

    // More than the large ones may ever hold together is refused at once, not waited for.
    try {
        DecodeMemory::take(301 * megabyte, "PNG file", 9000, 9000);
        ADD_FAILURE() << "took more than three quarters of the budget";
    } catch (const ImageFileError& e) {
        EXPECT_STREQ(e.what(), "PNG file: picture of 9000 x 9000 pixels is too large");
    }
}

TEST(DecodeMemory, TheBudgetIsAQuarterOfTheMemoryTheProcessMayUse)
{
    const std::int64_t megabyte = std::int64_t(1) << 20;
    EXPECT_EQ(DecodeMemory::capacityFor(2048 * megabyte), 512 * megabyte);
    EXPECT_EQ(DecodeMemory::capacityFor(512 * megabyte), 256 * megabyte);
    EXPECT_EQ(DecodeMemory::capacityFor(64 * 1024 * megabyte), 2048 * megabyte);
}

} // namespace
} // namespace albumen::test
