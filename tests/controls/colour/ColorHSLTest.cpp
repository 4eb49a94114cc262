/*
 * Compares the conversions between RGB and HSL with Python's colorsys. The two tables travel to
 * one script as command-line arguments, and the script prints one line per entry, colours first
 * and triples after them. The test then walks the lines by position, so the order of the tables,
 * the script's loops and the checks must stay the same.
 */
#include "controls/colour/ColorHSL.h"

#include "ColourTestSupport.h"

#include <gtest/gtest.h>

using namespace albumen;

namespace {

// Colours (red in the low byte) and HSL triples whose components are exact in both float
// and double, so our conversions and python's colorsys see the very same numbers.
const std::vector<TColor> kColors = {0x000000, 0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF,
    0xFFFF00, 0xFF00FF, 0x808080, 0x7F7F7F, 0x123456, 0xABCDEF, 0x2A9D8F, 0xE76F51, 0x264653,
    0x01FE02, 0xFE0101, 0x8000FF, 0xC0C0C0, 0x3C14DC};
// One third and two thirds have no exact binary form, so hues close to them are given as 341/1024
// and 683/1024.
const std::vector<std::array<float, 3>> kTriples
    = {{0, 0, 0}, {0, 1, 0.5f}, {0.25f, 1, 0.5f}, {0.5f, 0.5f, 0.5f}, {0.75f, 0.25f, 0.75f},
        {0.125f, 0.375f, 0.625f}, {0.9375f, 1, 0.25f}, {0.6875f, 0.8125f, 0.9375f}, {1, 1, 0.5f},
        {0.0625f, 0, 0.3125f}, {0.3330078125f, 0.5f, 0.5f}, {0.6669921875f, 0.75f, 0.125f}};

} // namespace

TEST(ColorHSL, AgreesWithPythonColorsys)
{
    // colorsys orders its values hue, lightness, saturation. The script swaps the last two on the
    // way out and on the way in, so both sides here use H, S, L.
    QString script
        = QStringLiteral("import colorsys, sys\n"
                         "for c in sys.argv[1].split(','):\n"
                         "    v = int(c, 16); r, g, b = v & 255, (v >> 8) & 255, (v >> 16) & 255\n"
                         "    h, l, s = colorsys.rgb_to_hls(r / 255.0, g / 255.0, b / 255.0)\n"
                         "    print('hsl %r %r %r' % (h, s, l))\n"
                         "for t in sys.argv[2].split(','):\n"
                         "    h, s, l = (float(x) for x in t.split(':'))\n"
                         "    print('rgb %d %d %d' % tuple(round(255 * x) for x in "
                         "colorsys.hls_to_rgb(h, l, s)))\n");
    QStringList colors;
    for (const TColor c : kColors)
        colors << QString::number(c, 16);
    QStringList triples;
    // Twelve significant digits are enough to pass every component exactly; the longest has ten.
    for (const auto& t : kTriples)
        triples << QStringLiteral("%1:%2:%3")
                       .arg(double(t[0]), 0, 'g', 12)
                       .arg(double(t[1]), 0, 'g', 12)
                       .arg(double(t[2]), 0, 'g', 12);
    bool ok = false;
    const QString output = test::runPython(script, ok, {colors.join(','), triples.join(',')});
    if (!ok)
        GTEST_SKIP() << "python3 with colorsys is not available: " << output.toStdString();
    const QStringList lines = output.split('\n', Qt::SkipEmptyParts);
    // Stops the test on a wrong count, as the loops below index the lines without checking.
    ASSERT_EQ(lines.size(), qsizetype(kColors.size() + kTriples.size()));
    for (size_t i = 0; i < kColors.size(); ++i) {
        // Field 0 is the tag "hsl", so the numbers start at field 1.
        const QStringList f = lines[qsizetype(i)].split(' ');
        const THSLValue hsl = RGBtoHSL(kColors[i]);
        SCOPED_TRACE(QString::number(kColors[i], 16).toStdString());
        EXPECT_NEAR(hsl.H, f[1].toDouble(), 1e-6);
        EXPECT_NEAR(hsl.S, f[2].toDouble(), 1e-6);
        EXPECT_NEAR(hsl.L, f[3].toDouble(), 1e-6);
        // And back: every byte colour survives the round trip.
        EXPECT_EQ(HSLtoRGB(hsl.H, hsl.S, hsl.L), kColors[i]);
    }
    for (size_t i = 0; i < kTriples.size(); ++i) {
        const QStringList f = lines[qsizetype(kColors.size() + i)].split(' ');
        const auto& [h, s, l] = kTriples[i];
        SCOPED_TRACE(lines[qsizetype(kColors.size() + i)].toStdString());
        const TColor expected
            = TColor(f[1].toInt()) | (TColor(f[2].toInt()) << 8) | (TColor(f[3].toInt()) << 16);
        EXPECT_EQ(HSLtoRGB(h, s, l), expected);
        // The 32-bit form has alpha on top and red above blue, the reverse of TColor's byte order,
        // so the expected value is assembled separately.
        EXPECT_EQ(HSLtoColor32(h, s, l, 0x80),
            0x80000000u | (TColor(f[1].toInt()) << 16) | (TColor(f[2].toInt()) << 8)
                | TColor(f[3].toInt()));
    }
}
