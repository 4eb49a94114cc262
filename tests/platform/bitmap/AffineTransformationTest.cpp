/*
 * Checks the affine map by itself and then the bitmap drawing that uses it. The first test follows
 * single points through the steps and back; the later ones draw small bitmaps whose pixels can be
 * worked out by hand, and finally a large one that is compared with QPainter's result. Pixels
 * count as unit squares, so the middle of a 4 x 4 picture is (2, 2) and a pixel's centre lies at
 * +0.5.
 */
#include "platform/bitmap/AffineTransformation.h"
#include "platform/bitmap/Bitmap32.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace albumen;

namespace {

// Each pixel of a small picture gets its own colour, so a misplaced one shows. Blue is 100
// throughout, so none equals the 0 of an untouched target.
Bitmap32 numbered(int w, int h)
{
    Bitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.setPixel(x, y, color32(x * 20, y * 20, 100));
    return b;
}

} // namespace

TEST(AffineTransformation, StepsApplyInOrderAndReverse)
{
    AffineTransformation t;
    t.translate(-2, -1);
    t.scale(2, 3);
    t.translate(10, 20);
    EXPECT_EQ(t.transform(QPointF(2, 1)), QPointF(10, 20));
    // (3, 2) moves to (1, 1), scales to (2, 3) and moves to (12, 23). Taken in the opposite order,
    // the steps would give (24, 65).
    EXPECT_EQ(t.transform(QPointF(3, 2)), QPointF(12, 23));
    const QPointF back = t.reverseTransform(QPointF(12, 23));
    EXPECT_NEAR(back.x(), 3, 1e-9);
    EXPECT_NEAR(back.y(), 2, 1e-9);
    EXPECT_EQ(t.toQTransform().map(QPointF(3, 2)), QPointF(12, 23));

    // Positive angles turn counter-clockwise on screen: right goes up.
    AffineTransformation r;
    r.rotate(0, 0, 90);
    EXPECT_NEAR(r.transform(QPointF(1, 0)).x(), 0, 1e-12);
    EXPECT_NEAR(r.transform(QPointF(1, 0)).y(), -1, 1e-12);
    // The quarter turn takes (x, y) to (y, -x), so the corners land on (0, 0), (0, -4), (2, 0) and
    // (2, -4).
    const QRectF b = r.transformedBounds(QRectF(0, 0, 4, 2));
    EXPECT_NEAR(b.left(), 0, 1e-9);
    EXPECT_NEAR(b.top(), -4, 1e-9);
    EXPECT_NEAR(b.width(), 2, 1e-9);
    EXPECT_NEAR(b.height(), 4, 1e-9);

    AffineTransformation flat;
    // A zero scale puts all points on one vertical line, so there is no way back.
    flat.scale(0, 1);
    EXPECT_FALSE(flat.invertible());
}

TEST(AffineTransformation, IntegerMovesAndQuarterTurnsAreExact)
{
    const Bitmap32 source = numbered(4, 4);
    Bitmap32 target(6, 6);
    AffineTransformation move;
    move.translate(2, 1);
    transformBitmap32(target, source, move);
    EXPECT_EQ(target.pixel(2, 1), source.pixel(0, 0));
    // The moved picture covers columns 2 to 5 and rows 1 to 4; this is its last corner.
    EXPECT_EQ(target.pixel(5, 4), source.pixel(3, 3));
    EXPECT_EQ(target.pixel(0, 0), 0u);
    EXPECT_EQ(target.pixel(1, 4), 0u); // next to the edge, an exact move adds nothing

    AffineTransformation turn;
    turn.rotate(2, 2, 90);
    Bitmap32 turned(4, 4);
    transformBitmap32(turned, source, turn);
    Bitmap32 expected = source;
    expected.rotate90CounterClockwise();
    EXPECT_EQ(turned.image(), expected.image());
}

TEST(AffineTransformation, EdgesFadeWithoutDarkening)
{
    // A white square moved by half a pixel over a white target in blend mode: the soft edge
    // pixels must stay white, not grey.
    Bitmap32 source(4, 4);
    source.clear(0xFFFFFFFFu);
    source.setDrawMode(DrawMode::Blend);
    Bitmap32 target(8, 8);
    target.clear(0xFFFFFFFFu);
    AffineTransformation t;
    // The square now spans 2.5 to 6.5 both ways: pixels 3 to 5 are fully covered, 2 and 6 only
    // half.
    t.translate(2.5, 2.5);
    transformBitmap32(target, source, t);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(target.pixel(x, y), 0xFFFFFFFFu) << x << "," << y;

    // Over black, the edge pixel is half covered: about half grey.
    target.clear(0xFF000000u);
    transformBitmap32(target, source, t);
    // Column 2 is half covered and row 4 fully, so white over black gives 255 / 2, about 128.
    EXPECT_NEAR(int(redOf(target.pixel(2, 4))), 128, 2);
    EXPECT_EQ(target.pixel(4, 4), 0xFFFFFFFFu);
    EXPECT_EQ(target.pixel(0, 0), 0xFF000000u);
}

TEST(AffineTransformation, RotationAgreesWithQtsBilinearDrawing)
{
    // Large enough to be split over threads; inside the picture the result must match what
    // QPainter's smooth transform makes of the same map.
    Bitmap32 source(640, 420);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            source.setPixel(
                x, y, color32(x * 255 / 639, y * 255 / 419, ((x / 16 + y / 16) & 1) ? 200 : 60));
    // Gradients in red and green and a 16-pixel chequerboard in blue make a shifted or swapped
    // sample visible.
    AffineTransformation t;
    t.rotate(320, 210, 30);
    Bitmap32 ours(640, 420);
    ours.clear(0xFFFFFFFFu);
    transformBitmap32(ours, source, t);

    QImage qt(640, 420, QImage::Format_ARGB32);
    qt.fill(Qt::white);
    {
        // The painter must end before the image's pixels are read, hence the block.
        QPainter painter(&qt);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setTransform(t.toQTransform());
        painter.drawImage(0, 0, source.image());
    }
    int compared = 0;
    for (int y = 0; y < 420; ++y)
        for (int x = 0; x < 640; ++x) {
            // Maps the target pixel's centre back into the source. Pixels that come from outside
            // it, or from within 3 pixels of its edge, are skipped, because the two may treat
            // edges differently.
            const QPointF s = t.reverseTransform(QPointF(x + 0.5, y + 0.5));
            if (s.x() < 3 || s.y() < 3 || s.x() > 637 || s.y() > 417)
                continue;
            ++compared;
            const QRgb q = qt.pixel(x, y);
            const Color32 o = ours.pixel(x, y);
            ASSERT_NEAR(int(redOf(o)), qRed(q), 3) << x << "," << y;
            ASSERT_NEAR(int(greenOf(o)), qGreen(q), 3) << x << "," << y;
            ASSERT_NEAR(int(blueOf(o)), qBlue(q), 3) << x << "," << y;
        }
    // Of 268,800 target pixels, enough must have passed the skip above, or the loop would succeed
    // without comparing much.
    EXPECT_GT(compared, 150000);
}
