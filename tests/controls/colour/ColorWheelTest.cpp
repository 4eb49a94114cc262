#include "controls/colour/ColorWheel.h"

#include "ColourTestSupport.h"

#include <gtest/gtest.h>

using namespace albumen;

TEST(ColorWheel, RingClicksGiveTheHueAtEveryScale)
{
    struct Case {
        QPoint picture;
        float hue;
    };
    // Straight left, below, right and above the centre on the indicator's circle.
    const std::vector<Case> cases = {{{10, 98}, 0.25f}, {{98, 186}, 0.5f}, {{186, 98}, 0.75f},
        {{98, 10}, 1.0f}, {{36, 36}, 0.125f}};
    for (const int size : {196, 98, 392}) {
        TColorWheel wheel;
        wheel.resize(size, size);
        int changes = 0;
        wheel.OnChange = [&](TColorWheel*) { ++changes; };
        for (const Case& c : cases) {
            SCOPED_TRACE(
                testing::Message() << size << " px at " << c.picture.x() << "," << c.picture.y());
            const QPoint client = c.picture * size / TColorWheel::kPictureSize;
            EXPECT_EQ(wheel.ToPicture(client), c.picture);
            EXPECT_TRUE(wheel.InRing(c.picture));
            test::click(&wheel, client);
            EXPECT_NEAR(wheel.H(), c.hue, 1e-6);
        }
        EXPECT_EQ(changes, int(cases.size()));
        // Off the ring and off the square: nothing happens.
        wheel.SetColor(0x00FF00);
        test::click(&wheel, QPoint(1, 1) * size / TColorWheel::kPictureSize);
        test::click(&wheel, QPoint(98, 98 - 72) * size / TColorWheel::kPictureSize);
        EXPECT_EQ(changes, int(cases.size()));
        EXPECT_EQ(wheel.Color(), 0x00FF00u);
    }
}

TEST(ColorWheel, TheRingShowsTheHueOfItsPoints)
{
    const QImage& ring = TColorWheel::RingPicture();
    ASSERT_EQ(ring.size(), QSize(196, 196));
    // Opaque on the indicator's circle, transparent at the centre and the corners.
    EXPECT_EQ(qAlpha(ring.pixel(98, 10)), 255);
    EXPECT_EQ(qAlpha(ring.pixel(98, 98)), 0);
    EXPECT_EQ(qAlpha(ring.pixel(0, 0)), 0);
    EXPECT_EQ(ring.pixel(98, 10) & 0xFFFFFF, HSLtoColor32(1.0f, 1, 0.5f) & 0xFFFFFF); // red
    EXPECT_EQ(ring.pixel(186, 98) & 0xFFFFFF, HSLtoColor32(0.75f, 1, 0.5f) & 0xFFFFFF); // violet
}

TEST(ColorWheel, SquareDragsKeepSaturationAndLightnessInRange)
{
    TColorWheel wheel;
    wheel.SetColor(0x0000FF);
    test::sendMouse(&wheel, QEvent::MouseButtonPress, QPoint(43 + 50, 43 + 54));
    EXPECT_NEAR(wheel.S(), 50.0f / 109, 1e-6);
    EXPECT_NEAR(wheel.L(), 0.5f, 1e-6);
    EXPECT_EQ(wheel.H(), 0.0f);
    // The drag goes on past the square's edge (and over the ring) without changing hue.
    test::sendMouse(&wheel, QEvent::MouseMove, QPoint(0, 0));
    EXPECT_EQ(wheel.S(), 0.0f);
    EXPECT_EQ(wheel.L(), 0.0f);
    test::sendMouse(&wheel, QEvent::MouseMove, QPoint(195, 195));
    EXPECT_EQ(wheel.S(), 1.0f);
    EXPECT_EQ(wheel.L(), 1.0f);
    EXPECT_EQ(wheel.H(), 0.0f);
    test::sendMouse(&wheel, QEvent::MouseButtonRelease, QPoint(195, 195));
    test::sendMouse(&wheel, QEvent::MouseMove, QPoint(60, 60));
    EXPECT_EQ(wheel.S(), 1.0f);
}

TEST(ColorWheel, ColourReadsBackThroughHSLAndIndicatorsLeaveNoTrace)
{
    TColorWheel moved;
    for (const TColor color : {0x0000FFu, 0x3366CCu, 0x00AA00u, 0x808080u})
        moved.SetColor(color);
    test::sendMouse(&moved, QEvent::MouseButtonPress, QPoint(60, 70));
    test::sendMouse(&moved, QEvent::MouseMove, QPoint(120, 140));
    test::sendMouse(&moved, QEvent::MouseButtonRelease, QPoint(120, 140));
    moved.SetColor(0x123456);
    EXPECT_EQ(moved.Color(),
        (HSLtoRGB(RGBtoHSL(0x123456).H, RGBtoHSL(0x123456).S, RGBtoHSL(0x123456).L)));
    // Everything drawn and erased on the way left the same picture as a fresh wheel.
    TColorWheel fresh;
    fresh.SetColor(0x123456);
    EXPECT_EQ(moved.Bitmap(), fresh.Bitmap());
    EXPECT_EQ(moved.HueIndicator(), fresh.HueIndicator());

    // The square indicator sits where S and L put it, drawn inverted.
    const QPoint p = fresh.SquareIndicator();
    EXPECT_EQ(p,
        QPoint(
            int(std::nearbyint(fresh.S() * 109)) + 43, int(std::nearbyint(fresh.L() * 109)) + 43));
    const QRgb under
        = HSLtoColor32(fresh.H(), float(p.x() + 5 - 43) / 109, float(p.y() - 43) / 108);
    EXPECT_EQ(fresh.Bitmap().pixel(p + QPoint(5, 0)), 0xFF000000 | (~under & 0xFFFFFF));
}
