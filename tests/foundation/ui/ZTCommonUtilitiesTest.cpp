/*
 * Checks the common helpers of the user interface with worked values: lengths and positions,
 * colours, fitting of pictures, drawing, the clipboard, mirrored layouts and text defaults. Most
 * tests call a helper and compare its result; the drawing tests paint into an image and read
 * pixels back, and the layout test moves real widgets that are never shown. The screen resolution
 * and the global length unit are shared by the whole process, so tests that change them set 96 and
 * millimetres again afterwards.
 */
#include "foundation/ui/ZTCommonUtilities.h"
#include "foundation/ui/Language.h"

#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QFontMetrics>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>

#include <cmath>
#include <limits>

using namespace albumen;

TEST(LengthUnits, Conversions)
{
    struct Case {
        const char* what;
        double actual;
        double expected;
    };
    // A resolution of 0 stands for the screen's, 96 here, so 2.54 cm gives 96 pixels; MMToPixels
    // alone takes the 0 as it is and gives 0. Halves go to the even pixel: 10.5 becomes 10 and
    // 11.5 becomes 12. The unknown unit 9 counts as pixels. PixelsToLength rounds millimetres and
    // centimetres to two places, 100 pixels at 96 being 26.458 and so 26.46, but leaves inches
    // unrounded.
    const Case cases[] = {
        {"25.4 mm at 300 ppi", double(LengthToPixels(LengthUnitMillimetres, 300, 25.4)), 300},
        {"72 pt at 96 ppi", double(LengthToPixels(LengthUnitPoints, 96, 72)), 96},
        {"10.5 px", double(LengthToPixels(LengthUnitPixels, 96, 10.5)), 10},
        {"11.5 px", double(LengthToPixels(LengthUnitPixels, 96, 11.5)), 12},
        {"unknown unit", double(LengthToPixels(9, 96, 3.5)), 4},
        {"2.54 cm at screen ppi", double(LengthToPixels(LengthUnitCentimetres, 0, 2.54)), 96},
        {"1 inch at 72", double(LengthToPixels(LengthUnitInches, 72, 1)), 72},
        {"96 px to mm at screen", ConvertToMM(LengthUnitPixels, 0, 96), 25.4},
        {"2 cm to mm", ConvertToMM(LengthUnitCentimetres, 0, 2), 20},
        {"1 inch to mm", ConvertToMM(LengthUnitInches, 0, 1), 25.4},
        {"72 pt to mm", ConvertToMM(LengthUnitPoints, 0, 72), 25.4},
        {"mm to mm", ConvertToMM(LengthUnitMillimetres, 0, 7), 7},
        {"100 px to mm", PixelsToLength(LengthUnitMillimetres, 96, 100), 26.46},
        {"100 px to cm", PixelsToLength(LengthUnitCentimetres, 96, 100), 2.65},
        {"100 px to inch", PixelsToLength(LengthUnitInches, 96, 100), 100.0 / 96},
        {"100 px to pt", PixelsToLength(LengthUnitPoints, 96, 100), 75},
        {"100 px to px", PixelsToLength(LengthUnitPixels, 96, 100), 100},
        {"25.4 mm to px at 0", MMToLength(LengthUnitPixels, 0, 25.4), 96},
        {"12 mm to cm", MMToLength(LengthUnitCentimetres, 0, 12), 1.2},
        {"25.4 mm to pt", MMToLength(LengthUnitPoints, 0, 25.4), 72},
        {"mm to px", double(MMToPixels(300, 25.4)), 300},
        {"mm to px, ppi 0 stays 0", double(MMToPixels(0, 25.4)), 0},
        {"MMToPixelsRound", MMToPixelsRound(72, 10), 28},
        {"MMToPixelsF", MMToPixelsF(72, 10), 10 / 25.4 * 72},
        {"PixelsToMM", double(PixelsToMM(0, 96)), 25},
        {"PointsToMM", PointsToMM(36), 12.7},
    };
    // The tolerance only covers floating point noise; an unrounded 26.458 would not pass for
    // 26.46.
    for (const Case& c : cases)
        EXPECT_NEAR(c.actual, c.expected, 1e-9) << c.what;
}

TEST(LengthUnits, ScreenResolutionIsInjectable)
{
    SetScreenPixelsPerInch(120);
    EXPECT_EQ(LengthToPixels(LengthUnitInches, 0, 1), 120);
    // MMToPixels does not fall back to the screen's resolution, whatever value is set.
    EXPECT_EQ(MMToPixels(0, 25.4), 0);
    // Later tests count on 96 whenever they pass a resolution of 0.
    SetScreenPixelsPerInch(96);
    EXPECT_EQ(LengthToPixels(LengthUnitInches, 0, 1), 96);
}

TEST(LengthUnits, FormatLengthUsesTheLocaleSeparator)
{
    {
        // The braces end the German locale before the C locale is set below.
        test::ScopedGermanLocale german;
        // The arguments are unit, resolution, decimals and millimetres. With -1 a whole result
        // drops its decimals, so 10 mm is "1", while 12 mm is "1,20"; with 0 the two places stay,
        // as in "1,00".
        EXPECT_EQ(FormatLength(LengthUnitCentimetres, 0, -1, 10), QStringLiteral("1"));
        EXPECT_EQ(FormatLength(LengthUnitCentimetres, 0, -1, 12), QStringLiteral("1,20"));
        EXPECT_EQ(FormatLength(LengthUnitCentimetres, 0, 0, 10), QStringLiteral("1,00"));
    }
    // Set outright, so that the expected point does not depend on the locale of the machine.
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(FormatLength(LengthUnitCentimetres, 0, -1, 12), QStringLiteral("1.20"));
    EXPECT_EQ(FormatLength(LengthUnitPixels, 96, -1, 25.4), QStringLiteral("96"));
    SetGlobalLengthUnit(LengthUnitInches);
    // The short form takes its unit from the global setting: 25.4 mm is one inch.
    EXPECT_EQ(FormatLength(25.4), QStringLiteral("1"));
    EXPECT_EQ(GlobalLengthUnitName(), QStringLiteral("''"));
    SetGlobalLengthUnit(LengthUnitMillimetres);
    EXPECT_EQ(GlobalLengthUnitName(), QStringLiteral("mm"));
}

TEST(Positions, WrittenWithPointInEveryLocale)
{
    test::ScopedGermanLocale german;
    // A coordinate of -9999 means no position and is written as an empty field; the separators
    // stay, so the other fields keep their places.
    EXPECT_EQ(FormatPosition(-9999, -9999, 10, 20, 0), QStringLiteral(";;10.000;20.000;0.000"));
    EXPECT_EQ(FormatPosition(12.3456, -1.5, 100.0625, 0.0005, -45),
        QStringLiteral("12.346;-1.500;100.063;0.001;-45.000"));
    // Reading takes a comma or a point as the decimal sign. An empty or unreadable field becomes
    // 0, so a position left out in writing comes back as 0 and not as -9999.
    const TPositionValue p = ParsePosition(QStringLiteral("12,5;;100.25;x;-30"));
    EXPECT_DOUBLE_EQ(p.x, 12.5);
    EXPECT_DOUBLE_EQ(p.y, 0);
    EXPECT_DOUBLE_EQ(p.width, 100.25);
    EXPECT_DOUBLE_EQ(p.height, 0);
    EXPECT_DOUBLE_EQ(p.angle, -30);
    // Written and read under the German locale, the values must survive the round trip.
    const TPositionValue q = ParsePosition(FormatPosition(1.5, 2.25, 3, 4, 5.125));
    EXPECT_DOUBLE_EQ(q.y, 2.25);
    EXPECT_DOUBLE_EQ(q.angle, 5.125);
    // The 400 x 300 picture is scaled by 0.5 to 200 x 150 and centred, leaving 25 above. The text
    // holds left, top, right and bottom, hence 175 and not the height 150.
    EXPECT_EQ(FitRectToStr(200, 200, 400, 300), QStringLiteral("0;25;200;175"));
}

TEST(Colours, BothConventionsAndSpecialValues)
{
    // The alpha of the value is not written: 12 becomes FF.
    EXPECT_EQ(FormatColorARGB(0x12AB34CD), QStringLiteral("#FFAB34CD"));
    EXPECT_EQ(ParseColorValue(QStringLiteral("#FFAB34CD"), 7), 0xFFAB34CDu);
    // The BGR form drops the alpha and swaps red and blue, so AB 34 CD is read as CD 34 AB.
    EXPECT_EQ(ParseColorValueBGR(QStringLiteral("#FFAB34CD"), 7), 0x00CD34ABu);
    // The second argument is used for an empty text only; a text that is no colour gives 0.
    EXPECT_EQ(ParseColorValue(QStringLiteral("xyz"), 7), 0u);
    EXPECT_EQ(ParseColorValue(QString(), 7), 7u);
    EXPECT_EQ(ParseColorValue(QStringLiteral("$80102030"), 7), 0x80102030u);

    // Going to a plain colour loses the alpha; going back makes it FF unless another one is
    // passed, as 80 is below.
    EXPECT_EQ(Color32ToColor(0xFF102030), 0x302010u);
    EXPECT_EQ(ColorToColor32(0x302010), 0xFF102030u);
    EXPECT_EQ(ColorToColor32(clRed, 0x80), 0x80FF0000u);
    EXPECT_EQ(ColorToQColor(clBlue), QColor(0, 0, 255));
    EXPECT_EQ(QColorToColor(QColor(1, 2, 3)), 0x030201u);

    EXPECT_EQ(ColorToRGB(clWhite), clWhite);
    EXPECT_EQ(ColorToRGB(clBtnFace), 0xF0F0F0u);
    EXPECT_EQ(ColorToRGB(clHighlight), 0xFF9933u) << "3399FF with red in the low byte";
    EXPECT_EQ(ColorToRGB(clNone), clWhite);
    EXPECT_EQ(ColorToRGB(clDefault), clBlack);
    // The palette form sets the high byte to 02 and resolves system colours first, as clWindow
    // shows.
    EXPECT_EQ(ColorToPaletteRGB(clRed), 0x020000FFu);
    EXPECT_EQ(ColorToPaletteRGB(clWindow), 0x02FFFFFFu);
}

TEST(Geometry, FitFillAndCentre)
{
    // Fitting takes the smaller of the two ratios, here 200/400, so 300 becomes 150.
    EXPECT_EQ(ScaleToFit(400, 300, 200, 200), QSize(200, 150));
    EXPECT_EQ(ScaleToFit(300, 400, 200, 200), QSize(150, 200));
    EXPECT_EQ(ScaleToFit(10, 10, 300, 100), QSize(100, 100));
    EXPECT_EQ(ScaleToFit(5, 2, 5, 1), QSize(2, 1)) << "2.5 rounds to even";
    EXPECT_EQ(ScaleToFitF(400.f, 300.f, 200.f, 200.f), QSizeF(200, 150));
    // Filling takes the larger ratio, 200/300, so 400 becomes 266.7 and is rounded to 267, wider
    // than the target.
    EXPECT_EQ(ScaleToFill(400, 300, 200, 200), QSize(267, 200));
    EXPECT_EQ(ScaleToFill(300, 400, 200, 200), QSize(200, 267));
    EXPECT_EQ(CenterFitRect(200, 200, 400, 300), QRect(0, 25, 200, 150));
    EXPECT_EQ(CenterFitRect(200, 200, 300, 400), QRect(25, 0, 150, 200));
    // A square of 100 leaves 101 pixels beside it; the left margin is the whole number 50 and the
    // odd pixel falls to the right.
    EXPECT_EQ(CenterFitRect(201, 100, 1, 1), QRect(50, 0, 100, 100));

    // Zero and negative sizes give the empty result instead of converting NaN or infinity.
    const int sizes[][4] = {{0, 300, 200, 200}, {400, 0, 200, 200}, {400, 300, 0, 200},
        {400, 300, 200, 0}, {-4, 3, 2, 2}, {4, 3, -2, 2}, {0, 0, 0, 0}};
    for (const auto& s : sizes) {
        EXPECT_EQ(ScaleToFit(s[0], s[1], s[2], s[3]), QSize(-1, -1));
        EXPECT_EQ(ScaleToFill(s[0], s[1], s[2], s[3]), QSize(-1, -1));
        EXPECT_EQ(ScaleToFitF(s[0], s[1], s[2], s[3]), QSizeF(-1, -1));
        // CenterFitRect takes the target before the picture, the other way round from the Scale
        // functions, so the pairs change places.
        EXPECT_TRUE(CenterFitRect(s[2], s[3], s[0], s[1]).isEmpty());
    }
    EXPECT_EQ(ScaleToFitF(std::numeric_limits<float>::quiet_NaN(), 1.f, 1.f, 1.f), QSizeF(-1, -1));
    EXPECT_EQ(FitRectToStr(0, 200, 4, 3), QStringLiteral("0;0;0;0"));
    // Extreme aspects stay in range.
    EXPECT_EQ(ScaleToFill(1, 2000000000, 2000000000, 1),
        QSize(2000000000, std::numeric_limits<int>::max()));
}

TEST(Drawing, TransparentBitmapLeavesTheKeyColourOut)
{
    // The key colour lies on one diagonal, so a mixed up row or column would show in the pixels
    // read below.
    QImage source(2, 2, QImage::Format_RGB32);
    source.setPixel(0, 0, qRgb(255, 0, 255)); // the key colour
    source.setPixel(1, 0, qRgb(10, 20, 30));
    source.setPixel(0, 1, qRgb(40, 50, 60));
    source.setPixel(1, 1, qRgb(255, 0, 255));
    QImage target(4, 4, QImage::Format_ARGB32);
    target.fill(qRgb(1, 2, 3));
    {
        QPainter painter(&target);
        // Smoothing would blend the key colour into its neighbours while enlarging. The exact
        // colours expected below show that the function draws without it, and the caller's hint
        // must be back afterwards.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        DrawTransparentBitmap(painter, source, clFuchsia, source.rect(), QRect(0, 0, 4, 4));
        EXPECT_TRUE(painter.testRenderHint(QPainter::SmoothPixmapTransform)) << "state restored";
    }
    // Each source pixel covers a block of 2 x 2: source pixel (1, 0) fills x 2 to 3 and y 0 to 1.
    // Where the key colour was, the fill of the target shows.
    EXPECT_EQ(target.pixel(0, 0), qRgb(1, 2, 3));
    EXPECT_EQ(target.pixel(1, 1), qRgb(1, 2, 3));
    EXPECT_EQ(target.pixel(2, 0), qRgb(10, 20, 30));
    EXPECT_EQ(target.pixel(3, 1), qRgb(10, 20, 30));
    EXPECT_EQ(target.pixel(0, 3), qRgb(40, 50, 60));
    EXPECT_EQ(target.pixel(3, 3), qRgb(1, 2, 3));

    QImage small(3, 3, QImage::Format_ARGB32);
    small.fill(qRgb(9, 9, 9));
    {
        QPainter painter(&small);
        // Only the upper row of the source is drawn, unscaled, at (1, 1). Its first pixel is the
        // key colour and leaves (1, 1) alone, the second lands on (2, 1), and row 2 is not
        // touched.
        DrawTransparentBitmapRect(painter, 1, 1, clFuchsia, source, QRect(0, 0, 2, 1));
    }
    EXPECT_EQ(small.pixel(1, 1), qRgb(9, 9, 9));
    EXPECT_EQ(small.pixel(2, 1), qRgb(10, 20, 30));
    EXPECT_EQ(small.pixel(2, 2), qRgb(9, 9, 9));
}

TEST(Drawing, TabbedTextMeasuresTwoColumns)
{
    QImage image(400, 200, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    const QFontMetrics metrics(painter.font());
    const QString label = QStringLiteral("Size:");
    const QString value = QStringLiteral("1024 x 768");

    QRect rect(5, 5, 10, 10);
    // With DrawTextCalculateRect the rectangle is an output: its old origin of 5, 5 is replaced by
    // 0, 0 and its size by that of the text.
    DrawTabbedText(painter, label + QLatin1Char('\t') + value, rect, false, DrawTextCalculateRect);
    EXPECT_EQ(rect.x(), 0);
    EXPECT_EQ(rect.y(), 0);
    EXPECT_EQ(
        rect.width(), metrics.horizontalAdvance(value) + metrics.horizontalAdvance(label) + 12);
    EXPECT_GE(rect.height(), metrics.height());

    // Two lines: the widest parts decide, blanks around the parts do not count; a line
    // without a tab counts as text width.
    const QString longValue = QStringLiteral("a much longer value text");
    DrawTabbedText(painter,
        QStringLiteral("  Name:\t") + longValue + QStringLiteral("  \nDate taken:\t2024\r\nplain"),
        rect, false, DrawTextCalculateRect);
    // The two widths come from different lines, the value from the first and the label from the
    // second, with the gap of 12 between the columns.
    EXPECT_EQ(rect.width(),
        metrics.horizontalAdvance(longValue)
            + metrics.horizontalAdvance(QStringLiteral("Date taken:")) + 12);
    EXPECT_GE(rect.height(), 3 * metrics.height() - 2);

    // Drawing puts the right column beyond the left one, and mirrors in right to left.
    auto inkColumns = [&](bool rightToLeft) {
        // Both directions draw into the same image, so the ink of the earlier pass has to go
        // first.
        image.fill(Qt::white);
        QRect area(0, 0, 400, 100);
        DrawTabbedText(painter, QStringLiteral("W\tW"), area, rightToLeft, 0);
        QList<int> columns;
        for (int x = 0; x < image.width(); ++x) {
            for (int y = 0; y < 100; ++y) {
                // One dark pixel is enough to count a column. Leaving the inner loop then lists
                // each column once in rising order, so first() and last() are the outer edges of
                // the ink.
                if (qGray(image.pixel(x, y)) < 128) {
                    columns << x;
                    break;
                }
            }
        }
        return columns;
    };
    const QList<int> ltr = inkColumns(false);
    ASSERT_FALSE(ltr.isEmpty()) << "no font to draw with";
    EXPECT_LT(ltr.first(), metrics.horizontalAdvance(QStringLiteral("W")));
    EXPECT_GE(ltr.last(), metrics.horizontalAdvance(QStringLiteral("W")) + 8);
    const QList<int> rtl = inkColumns(true);
    ASSERT_FALSE(rtl.isEmpty());
    // In right to left the area's right edge is the start: all ink lies in the last 100 pixels,
    // and the second column ends up left of the first one and its gap.
    EXPECT_GT(rtl.first(), 300);
    EXPECT_LT(rtl.first(), 400 - metrics.horizontalAdvance(QStringLiteral("W")) - 8);
}

TEST(Clipboard, TextAndRtf)
{
    QClipboard* clipboard = QApplication::clipboard();
    // Written and read back as a trial, since a platform without a working clipboard would fail
    // the test for no fault of the helpers.
    clipboard->setText(QStringLiteral("Grüße"));
    if (clipboard->text() != QStringLiteral("Grüße"))
        GTEST_SKIP() << "this platform plugin keeps no clipboard";
    EXPECT_EQ(GetClipboardTextW(), QStringLiteral("Grüße"));
    // Without RTF on the clipboard the plain text is returned in single bytes, FC for ü and DF for
    // ß. The literal is split because the "e" would otherwise be read as another hex digit of the
    // escape.
    EXPECT_EQ(GetClipboardRtf(),
        QByteArray("Gr\xFC\xDF"
                   "e"));

    auto* data = new QMimeData;
    // The length is given because the data holds a zero byte: 9 bytes of RTF, the zero and 4 more.
    // GetClipboardRtf has to stop at the zero.
    data->setData(QStringLiteral("text/rtf"), QByteArray("{\\rtf1 x}\0junk", 14));
    data->setText(QStringLiteral("x"));
    // The clipboard takes ownership of the data, so it is not deleted here.
    clipboard->setMimeData(data);
    EXPECT_EQ(GetClipboardRtf(), QByteArray("{\\rtf1 x}"));
    clipboard->clear();
    EXPECT_EQ(GetClipboardRtf(), QByteArray());
}

TEST(Layout, RightToLeftHelpers)
{
    QWidget form;
    auto* a = new QWidget(&form);
    auto* b = new QWidget(&form);
    auto* c = new QWidget(&form);
    a->setGeometry(0, 10, 50, 20); // bottom 30
    b->setGeometry(0, 35, 50, 10); // gap 5, bottom 45
    c->setGeometry(7, 60, 50, 10); // gap 15
    // The first control gets the height 40 and so ends at 50. The others keep their gaps: b moves
    // to 50 + 5 = 55 and ends at 65, c moves to 65 + 15 = 80. The x positions stay.
    RestackControls(40, {a, b, c});
    EXPECT_EQ(a->height(), 40);
    EXPECT_EQ(b->y(), 55);
    EXPECT_EQ(c->y(), 80);
    EXPECT_EQ(c->x(), 7);

    SwapLeft(a, c);
    EXPECT_EQ(a->x(), 7);
    EXPECT_EQ(c->x(), 0);

    auto* label = new QLabel(QStringLiteral("Name"), &form);
    label->setGeometry(10, 0, 40, 20);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* edit = new QWidget(&form);
    edit->setGeometry(60, 0, 100, 20);
    // Each control is mirrored between 0 and 200: the label goes to 200 - 10 - 40 = 150, the edit
    // to 200 - 60 - 100 = 40. The label's alignment turns from right to left and keeps its
    // vertical part.
    MirrorLabelPair(label, edit, 0, 200);
    EXPECT_EQ(label->x(), 150);
    EXPECT_EQ(edit->x(), 40);
    EXPECT_EQ(label->alignment(), Qt::AlignLeft | Qt::AlignVCenter);

    QToolButton left;
    QToolButton right;
    left.setToolTip(QStringLiteral("Back"));
    right.setToolTip(QStringLiteral("Forward"));
    SwapCaptions(&left, &right);
    EXPECT_EQ(left.toolTip(), QStringLiteral("Forward"));
    QAction first(QStringLiteral("First"));
    QAction last(QStringLiteral("Last"));
    SwapCaptions(&first, &last);
    EXPECT_EQ(first.text(), QStringLiteral("Last"));

    HideControls({a, b});
    // The form is never shown, so isVisible would be false for all three; isHidden tells which
    // ones were hidden themselves.
    EXPECT_TRUE(a->isHidden());
    EXPECT_TRUE(b->isHidden());
    EXPECT_FALSE(c->isHidden());

    QWidget strip;
    strip.resize(300, 30);
    auto* narrow = new QWidget(&strip);
    narrow->setGeometry(10, 5, 40, 20);
    auto* wide = new QWidget(&strip);
    wide->setGeometry(60, 5, 100, 20);
    // The new x is the strip's width less the old x and the control's width: 300 - 10 - 40 = 250
    // and 300 - 60 - 100 = 140.
    MirrorToolBar(&strip);
    EXPECT_EQ(narrow->x(), 250);
    EXPECT_EQ(wide->x(), 140);
    // With the property set a further call changes nothing; without it the controls would swing
    // back to 10 and 60.
    strip.setProperty(kNoMirrorProperty, true);
    MirrorToolBar(&strip);
    EXPECT_EQ(narrow->x(), 250);
    TLanguageSource::MirrorControls(&strip, true); // the language source honours it too
    EXPECT_EQ(narrow->x(), 250);
    QToolBar toolBar;
    toolBar.resize(300, 30);
    auto* inBar = new QWidget(&toolBar);
    inBar->setGeometry(10, 5, 40, 20);
    MirrorToolBar(&toolBar);
    // The children of a real QToolBar are left where they are, unlike those of a plain widget.
    EXPECT_EQ(inBar->x(), 10);

    QStatusBar bar;
    auto* panel = new QLabel(&bar);
    panel->setFixedWidth(100);
    // At 144 a panel made for 96 grows by 1.5, from 100 to 150. Its width was fixed, so the
    // minimum and the maximum must both follow.
    SetScreenPixelsPerInch(144);
    ScaleStatusPanels(&bar);
    SetScreenPixelsPerInch(96);
    EXPECT_EQ(panel->minimumWidth(), 150);
    EXPECT_EQ(panel->maximumWidth(), 150);
}

TEST(SimpleText, ParseTextDefaults)
{
    TZTDefaultTextStyle style;
    // The first two fields are passed over; then come font, size, style, colour and alignment. The
    // colour is stored with red in the low byte, so #FF0000 equals clRed.
    ParseTextDefaults(QStringLiteral("x;y;Arial;18;3;#FF0000;2"), style);
    EXPECT_EQ(style.fontName, QStringLiteral("Arial"));
    EXPECT_EQ(style.size, 18);
    EXPECT_EQ(style.style, 3);
    EXPECT_EQ(style.color, clRed);
    EXPECT_EQ(style.alignment, 2);
    // The same style object is used again on purpose: fields missing from the text must return to
    // 24, 0, 0 and 1 and not keep the values of the call before.
    ParseTextDefaults(QStringLiteral(";;Times New Roman"), style);
    EXPECT_EQ(style.fontName, QStringLiteral("Times New Roman"));
    EXPECT_EQ(style.size, 24);
    EXPECT_EQ(style.style, 0);
    EXPECT_EQ(style.color, 0u);
    EXPECT_EQ(style.alignment, 1);
}

TEST(Resources, MissingBitmapGivesNone)
{
    // An unknown name is answered with a null bitmap, which a caller can test for.
    EXPECT_TRUE(LoadBitmapResource(QStringLiteral("NO_SUCH_BITMAP")).isNull());
}
