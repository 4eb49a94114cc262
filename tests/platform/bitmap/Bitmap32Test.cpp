#include "platform/bitmap/Bitmap32.h"
#include "platform/bitmap/DecodeMemory.h"
#include "platform/bitmap/KeptPixelMemory.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace albumen;

namespace {

Bitmap32 filled(int w, int h, Color32 c)
{
    Bitmap32 b(w, h);
    b.clear(c);
    return b;
}

// The blend rule worked out in floating point, as the header states it.
Color32 referenceBlend(Color32 s, Color32 t, unsigned m)
{
    const double a = m == 255 ? alphaOf(s) : std::nearbyint(alphaOf(s) * m / 255.0);
    if (a == 0)
        return t;
    if (a == 255)
        return s;
    auto mix = [&](unsigned sc, unsigned tc) {
        return unsigned(std::floor((sc * a + tc * (255 - a)) / 255.0 + 0.5));
    };
    return color32(mix(redOf(s), redOf(t)), mix(greenOf(s), greenOf(t)), mix(blueOf(s), blueOf(t)),
        alphaOf(t));
}

} // namespace

TEST(Bitmap32, SizeClearAndEmpty)
{
    Bitmap32 b;
    EXPECT_TRUE(b.empty());
    b.setSize(3, 2);
    EXPECT_EQ(b.width(), 3);
    EXPECT_EQ(b.height(), 2);
    EXPECT_EQ(b.pixel(2, 1), 0u);
    b.clear();
    EXPECT_EQ(b.pixel(0, 0), Color32Black);
    EXPECT_EQ(b.image().format(), QImage::Format_ARGB32);
    EXPECT_EQ(b.image().bytesPerLine(), 3 * 4);
    b.setSize(0, 5);
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(b.bits(), nullptr);
}

TEST(Bitmap32, CopiesCarryPixelsMaskAndSettings)
{
    Bitmap32 a = filled(4, 4, 0x80102030u);
    a.setDrawMode(DrawMode::Blend);
    a.setMasterAlpha(77);
    a.setOuterColor(0x12345678u);
    a.setStretchFilter(StretchFilter::Lanczos);
    a.mask().setSize(4, 4);
    a.mask().setValue(1, 1, 9);
    Bitmap32 b(a);
    a.setPixel(0, 0, 0); // the copy must not see later writes
    EXPECT_EQ(b.pixel(0, 0), 0x80102030u);
    EXPECT_EQ(b.drawMode(), DrawMode::Blend);
    EXPECT_EQ(b.masterAlpha(), 77u);
    EXPECT_EQ(b.outerColor(), 0x12345678u);
    EXPECT_EQ(b.stretchFilter(), StretchFilter::Lanczos);
    EXPECT_EQ(b.mask().value(1, 1), 9);

    Bitmap32 c;
    c.setMasterAlpha(10);
    c.takeOver(b);
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(c.width(), 4);
    EXPECT_EQ(c.mask().value(1, 1), 9);
    EXPECT_EQ(c.masterAlpha(), 10u); // own settings stay
}

TEST(Bitmap32, StretchFilterNumbersAreStable)
{
    EXPECT_EQ(int(StretchFilter::Nearest), 0);
    EXPECT_EQ(int(StretchFilter::Draft), 1);
    EXPECT_EQ(int(StretchFilter::Linear), 2);
    EXPECT_EQ(int(StretchFilter::Lanczos), 5);
    EXPECT_EQ(int(StretchFilter::Mitchell), 6);
}

TEST(Bitmap32, BlendRuleMatchesItsDefinition)
{
    // A sweep over alphas, master alphas and channel values against the written rule.
    const unsigned alphas[] = {0, 1, 64, 127, 128, 200, 254, 255};
    const unsigned masters[] = {0, 1, 100, 128, 254, 255};
    for (unsigned a : alphas)
        for (unsigned m : masters)
            for (Color32 t : {0xFF000000u, 0xFFFFFFFFu, 0x40123456u, 0xFF80FF01u}) {
                const Color32 s = color32(250, 3, 128, a);
                EXPECT_EQ(blendPixel(s, t, m), referenceBlend(s, t, m))
                    << a << " " << m << " " << std::hex << t;
            }
    EXPECT_EQ(blendPixel(0xFF112233u, 0x00000000u, 255), 0xFF112233u); // opaque source sets alpha
    EXPECT_EQ(blendPixel(0x80FFFFFFu, 0x00000000u, 255) >> 24, 0u); // target alpha kept
}

TEST(Bitmap32, MergeIsSourceOver)
{
    EXPECT_EQ(mergePixel(0x80FF0000u, 0x00000000u, 255), 0x80FF0000u);
    EXPECT_EQ(mergePixel(0xFF00FF00u, 0x20FF0000u, 255), 0xFF00FF00u);
    EXPECT_EQ(mergePixel(0x00FFFFFFu, 0x80102030u, 255), 0x80102030u);
    EXPECT_EQ(mergePixel(0xFF00FF00u, 0x20FF0000u, 0), 0x20FF0000u);
    // Half red over half blue: alpha 1 - 0.5 * 0.5 = 0.75, red 2/3, blue 1/3.
    const Color32 r = mergePixel(0x80FF0000u, 0x800000FFu, 255);
    EXPECT_NEAR(alphaOf(r), 192, 1);
    EXPECT_NEAR(redOf(r), 170, 1);
    EXPECT_NEAR(blueOf(r), 85, 1);
    // Over an opaque target it agrees with Blend.
    for (unsigned a : {10u, 99u, 200u})
        EXPECT_EQ(mergePixel(color32(200, 100, 50, a), 0xFF204060u, 255),
            blendPixel(color32(200, 100, 50, a), 0xFF204060u, 255));
}

TEST(Bitmap32, DrawModesAndMasterAlpha)
{
    const Bitmap32 target = filled(4, 4, 0xFF0000FFu);
    Bitmap32 source = filled(2, 2, 0x80FF0000u);

    Bitmap32 t = target;
    source.drawTo(t, 1, 1); // opaque: copied as it is, master alpha ignored
    EXPECT_EQ(t.pixel(1, 1), 0x80FF0000u);
    EXPECT_EQ(t.pixel(0, 0), 0xFF0000FFu);
    EXPECT_EQ(t.pixel(3, 3), 0xFF0000FFu);

    source.setDrawMode(DrawMode::Blend);
    t = target;
    source.drawTo(t, 1, 1);
    EXPECT_EQ(t.pixel(2, 2), blendPixel(0x80FF0000u, 0xFF0000FFu, 255));

    source.setMasterAlpha(0);
    t = target;
    source.drawTo(t, 1, 1);
    EXPECT_EQ(t.pixel(2, 2), 0xFF0000FFu);

    source.setMasterAlpha(100);
    t = target;
    source.drawTo(t, 1, 1);
    EXPECT_EQ(t.pixel(2, 2), blendPixel(0x80FF0000u, 0xFF0000FFu, 100));

    source.setDrawMode(DrawMode::Custom);
    source.setPixelCombine(
        [](Color32 s, Color32& d, unsigned m) { d = (d & 0xFF00FFFFu) | (m << 16); });
    t = target;
    source.drawTo(t, 1, 1);
    EXPECT_EQ(t.pixel(1, 2), 0xFF6400FFu);
    EXPECT_EQ(t.pixel(0, 2), 0xFF0000FFu);
}

TEST(Bitmap32, DrawClipsOnEverySide)
{
    Bitmap32 source(3, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            source.setPixel(x, y, color32(x, y, 0));
    Bitmap32 t = filled(4, 4, 0);
    source.drawTo(t, -1, -2);
    EXPECT_EQ(t.pixel(0, 0), color32(1, 2, 0));
    EXPECT_EQ(t.pixel(1, 0), color32(2, 2, 0));
    EXPECT_EQ(t.pixel(2, 0), 0u);
    EXPECT_EQ(t.pixel(0, 1), 0u);

    t.clear(0);
    source.drawTo(t, 3, 3);
    EXPECT_EQ(t.pixel(3, 3), color32(0, 0, 0));

    // A source rectangle beyond the source draws only what exists.
    t.clear(0);
    source.drawTo(t, 0, 0, QRect(2, 2, 3, 3));
    EXPECT_EQ(t.pixel(0, 0), color32(2, 2, 0));
    EXPECT_EQ(t.pixel(1, 1), 0u);

    // A clip rectangle limits the target.
    t.clear(0);
    source.drawTo(t, QRect(0, 0, 3, 3), source.boundsRect(), QRect(1, 1, 1, 1));
    EXPECT_EQ(t.pixel(1, 1), color32(1, 1, 0));
    EXPECT_EQ(t.pixel(0, 0), 0u);
    EXPECT_EQ(t.pixel(2, 2), 0u);
}

TEST(Bitmap32, StretchedDrawOfAPartMatchesTheWholeStretch)
{
    // Drawing only a visible window (a zoomed view) must give the same pixels as stretching
    // the whole picture and cutting the window out.
    Bitmap32 source(37, 23);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            source.setPixel(x, y, color32(x * 7, y * 11, (x * y) & 0xFF));
    for (StretchFilter f :
        {StretchFilter::Nearest, StretchFilter::Linear, StretchFilter::Lanczos}) {
        source.setStretchFilter(f);
        Bitmap32 whole(100, 60);
        source.drawTo(whole, whole.boundsRect());
        Bitmap32 part(30, 20);
        source.drawTo(part, QRect(-40, -25, 100, 60));
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x)
                ASSERT_EQ(part.pixel(x, y), whole.pixel(x + 40, y + 25))
                    << int(f) << " " << x << "," << y;
    }
}

TEST(Bitmap32, QuarterTurnsAndMirrors)
{
    Bitmap32 b(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            b.setPixel(x, y, Color32(y * 3 + x));
    Bitmap32 r = b;
    r.rotate90Clockwise();
    ASSERT_EQ(r.width(), 2);
    ASSERT_EQ(r.height(), 3);
    EXPECT_EQ(r.pixel(1, 0), 0u); // top-left goes to top-right
    EXPECT_EQ(r.pixel(0, 0), 3u);
    EXPECT_EQ(r.pixel(0, 2), 5u);
    r.rotate90CounterClockwise();
    EXPECT_EQ(r.image(), b.image());
    r.rotate180();
    EXPECT_EQ(r.pixel(0, 0), 5u);
    r.flipHorizontal();
    r.flipVertical();
    EXPECT_EQ(r.image(), b.image());
}

// Large enough to be turned on all cores, with sizes that are no multiple of any tile or band
// and an odd height, so a middle row turns on its own.
TEST(Bitmap32, QuarterAndHalfTurnsOfALargePictureMoveEveryPixel)
{
    const int w = 1001, h = 703;
    Bitmap32 source(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            source.setPixel(x, y, Color32(y * w + x));
    struct Turn {
        void (Bitmap32::*turn)();
        QSize size;
        QPoint (*where)(int x, int y, int w, int h); // where source pixel (x, y) lands
    } turns[] = {
        {&Bitmap32::rotate90Clockwise, QSize(h, w),
            [](int x, int y, int, int h) { return QPoint(h - 1 - y, x); }},
        {&Bitmap32::rotate90CounterClockwise, QSize(h, w),
            [](int x, int y, int w, int) { return QPoint(y, w - 1 - x); }},
        {&Bitmap32::rotate180, QSize(w, h),
            [](int x, int y, int w, int h) { return QPoint(w - 1 - x, h - 1 - y); }},
    };
    for (const Turn& t : turns) {
        Bitmap32 turned = source; // shares the pixels until turned
        (turned.*t.turn)();
        ASSERT_EQ(QSize(turned.width(), turned.height()), t.size);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const QPoint at = t.where(x, y, w, h);
                ASSERT_EQ(turned.pixel(at.x(), at.y()), Color32(y * w + x)) << x << "," << y;
            }
        ASSERT_EQ(source.pixel(w - 1, h - 1), Color32(h * w - 1)); // the original stays
    }
}

TEST(Bitmap32, FillsAndAlpha)
{
    Bitmap32 b = filled(5, 5, 0xFF000000u);
    b.fillRect(QRect(-2, -2, 4, 4), 0xFFFFFFFFu);
    EXPECT_EQ(b.pixel(1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(b.pixel(2, 2), 0xFF000000u);
    b.frameRect(QRect(1, 1, 3, 3), 0xFF00FF00u);
    EXPECT_EQ(b.pixel(3, 2), 0xFF00FF00u);
    EXPECT_EQ(b.pixel(2, 2), 0xFF000000u);
    b.fillRectBlended(QRect(2, 2, 1, 1), 0x80FFFFFFu);
    EXPECT_EQ(b.pixel(2, 2), blendPixel(0x80FFFFFFu, 0xFF000000u, 255));
    b.resetAlpha(7);
    EXPECT_EQ(b.pixel(2, 2) >> 24, 7u);
    EXPECT_EQ(b.pixelS(-1, 0), b.outerColor());
    b.setPixelS(99, 0, 1); // ignored
}

TEST(ByteMap, ChannelsRoundTrip)
{
    Bitmap32 b(2, 1);
    b.setPixel(0, 0, 0x11223344u);
    b.setPixel(1, 0, 0xFFFFFFFFu);
    ByteMap m;
    m.readFrom(b, ByteMapChannel::Alpha);
    EXPECT_EQ(m.value(0, 0), 0x11);
    m.readFrom(b, ByteMapChannel::Luminance);
    EXPECT_EQ(m.value(1, 0), 255);
    m.readFrom(b, ByteMapChannel::Red);
    EXPECT_EQ(m.value(0, 0), 0x22);
    m.writeTo(b, ByteMapChannel::Blue);
    EXPECT_EQ(b.pixel(0, 0), 0x11223322u);
    ByteMap empty(0, 7);
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.height(), 0);
}

// Photo-sized pixel memory given back is kept for the next picture, but no decode holds it and
// the decode budget does not see it: on a small machine two kept blocks of the largest picture
// allowed came on top of the whole budget (a fuzz run with a 256 MB budget passed 512 MB).
// What is kept stays within a quarter of the budget, and the largest blocks that fit are kept.
TEST(Bitmap32, PixelMemoryKeptStaysWithinAQuarterOfTheDecodeBudget)
{
    const std::int64_t capacity = DecodeMemory::capacity();
    DecodeMemory::setCapacity(std::int64_t(160) << 20);
    {
        // 32, 32 and 16 MB of pixels, all given back here.
        const Bitmap32 a(4096, 2048), b(4096, 2048), c(2048, 2048);
    }
    EXPECT_LE(KeptPixelBytes(), std::size_t(40) << 20);
    EXPECT_GE(KeptPixelBytes(), std::size_t(32) << 20);
    DecodeMemory::setCapacity(capacity);
}
