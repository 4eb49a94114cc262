/*
 * Draws small SVG texts into bitmaps and checks the result pixel by pixel, along with the
 * conversions from pen, brush, path and font descriptions to their Qt counterparts. Most drawing
 * tests take the same route: load the XML into a document, render it to a bitmap, then reduce the
 * pixels to a bounding box or a count that can be worked out by hand. Others read state that
 * loading or rendering leaves on the document, such as the hot object or a text box's layout.
 * Tests that need outside programs skip themselves when these are absent.
 */
#include "imaging/vector/SVGRender.h"
#include "foundation/text/CodePage.h"
#include "imaging/vector/GdiPlusConventions.h"
#include "imaging/vector/SVGText.h"
#include "platform/bitmap/Bitmap32.h"
#include "platform/dbf/DbaseTable.h"

#include "TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace albumen;

namespace {

// The text has to be loaded before drawing. dx and dy move the whole drawing in pixels, so a rect
// at (2, 3) with a shift of (10, 20) starts at (12, 23).
Bitmap32 render(const QByteArray& xml, int width, int height, int dx = 0, int dy = 0)
{
    TSVG_GDI doc;
    doc.LoadFromText(xml);
    Bitmap32 bitmap(width, height);
    doc.RenderToBitmap(bitmap, dx, dy);
    return bitmap;
}

// The bounding box of the pixels that are not transparent.
QRect covered(const Bitmap32& b)
{
    // A default QRect is null, and uniting it with a pixel gives just that pixel, so no first-hit
    // case is needed. Pixels (0, 0) and (9, 9) give QRect(0, 0, 10, 10); a bitmap with nothing
    // drawn leaves the result empty.
    QRect r;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            if (b.pixel(x, y) >> 24)
                r |= QRect(x, y, 1, 1);
    return r;
}

// The comparison covers all four channels, alpha included, so a blended edge pixel does not count
// as the colour.
int countPixels(const Bitmap32& b, Color32 colour)
{
    int n = 0;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            n += b.pixel(x, y) == colour;
    return n;
}

} // namespace

TEST(GdiPlusConventions, PensBrushesPathsAndTextFlags)
{
    TSVGPen pen;
    pen.Color = 0x80FF0000;
    pen.Width = 3;
    pen.LineCap = LineCapRound;
    pen.MiterLimit = 8;
    // Qt takes dash patterns as pairs of dash and gap, so three entries have to become six. The
    // zero at index 1 must come out as a small positive length.
    pen.Dashes = {2, 0, 1};
    const QPen q = PenFromDescription(pen);
    EXPECT_EQ(q.color(), QColor(255, 0, 0, 128));
    EXPECT_EQ(q.capStyle(), Qt::RoundCap);
    EXPECT_EQ(q.joinStyle(), Qt::SvgMiterJoin);
    // The limit is halved on the way to Qt: 8 in the description arrives as 4.
    EXPECT_DOUBLE_EQ(q.miterLimit(), 4);
    EXPECT_EQ(q.dashPattern().size(), 6); // an odd list repeats
    EXPECT_GT(q.dashPattern()[1], 0); // no zero dash reaches the stroker

    // The fields are filled by position: kind, colour, the two end points, then the stops as
    // offset and colour. Reordering the struct's members would change what this means.
    TSVGBrush brush{
        TSVGBrush::LinearGradient, 0, {0, 0}, {10, 0}, {{0, 0xFF0000FF}, {1, 0xFFFF0000}}};
    const QBrush b = BrushFromDescription(brush);
    ASSERT_EQ(b.style(), Qt::LinearGradientPattern);
    // Past its ends the gradient mirrors instead of holding the last colour: on this line from 0
    // to 10, x = 12 looks like x = 8.
    EXPECT_EQ(b.gradient()->spread(), QGradient::ReflectSpread);

    // The second line starts where the first ends, so (10, 0) is stored once. The first figure
    // gives a move, two lines and the closing line, four elements; the line added after the close
    // starts a new figure with a move and a line, which makes six.
    TSVGPath path;
    path.AddLine({0, 0}, {10, 0});
    path.AddLine({10, 0}, {10, 10});
    path.CloseAllFigures();
    path.AddLine({20, 20}, {30, 20});
    const QPainterPath q2 = PainterPathFromPath(path);
    EXPECT_EQ(q2.fillRule(), Qt::OddEvenFill);
    EXPECT_EQ(q2.elementCount(), 6); // two figures, the first closed back to its start

    // Horizontal 0 is the near side, 1 the centre and 2 the far side. Right to left swaps 0 and 2
    // and leaves the centre alone.
    struct Case {
        int horizontal;
        bool rightToLeft;
        int expected;
    } cases[] = {{0, false, Qt::AlignLeft}, {2, false, Qt::AlignRight}, {1, true, Qt::AlignHCenter},
        {0, true, Qt::AlignRight}, {2, true, Qt::AlignLeft}};
    for (const Case& c : cases) {
        TSVGFont font;
        font.HorizontalAlignment = c.horizontal;
        font.RightToLeft = c.rightToLeft;
        // AlignAbsolute lies inside Qt's horizontal mask, so it shows up in the masked value. It
        // stops Qt from mirroring left and right a second time for right-to-left text.
        EXPECT_EQ(
            TextFlags(font, false) & Qt::AlignHorizontal_Mask, c.expected | Qt::AlignAbsolute);
        EXPECT_TRUE(TextFlags(font, false) & Qt::TextDontClip);
    }
}

TEST(SVGRender, PixelProbes)
{
    // A rect from 0 to 10 covers exactly pixels 0..9, aliased.
    Bitmap32 b = render("<svg><rect width=\"10\" height=\"10\" fill=\"#ff0000\"/></svg>", 20, 20);
    EXPECT_EQ(covered(b), QRect(0, 0, 10, 10));
    // The box alone would not notice softened edges; exactly 10 x 10 pixels in the full colour
    // rules them out.
    EXPECT_EQ(countPixels(b, 0xFFFF0000), 100);

    // Shifted by exactly (10, 20).
    b = render("<svg><rect x=\"2\" y=\"3\" width=\"10\" height=\"10\" fill=\"#ff0000\"/></svg>", 40,
        40, 10, 20);
    EXPECT_EQ(covered(b), QRect(12, 23, 10, 10));

    // rotate(45) turns a rect about its first corner: the far corner lands straight below.
    b = render("<svg><rect x=\"20\" y=\"10\" width=\"20\" height=\"20\" fill=\"#0000ff\" "
               "transform=\"rotate(45)\"/></svg>",
        60, 60);
    // The corner (20, 10) stays put. The far corner (40, 30) lies 28.28 away along the diagonal
    // and swings to about (20, 38.28), so the shape is a diamond centred on x = 20.
    const QRect r = covered(b);
    EXPECT_NEAR(r.top(), 10, 1);
    EXPECT_NEAR(r.center().x(), 20, 1);
    EXPECT_NEAR(r.bottom(), 10 + 28, 1); // the diagonal, 20 * sqrt(2)
    // An ellipse keeps its axes under the same transform.
    b = render("<svg><ellipse cx=\"30\" cy=\"30\" rx=\"20\" ry=\"10\" fill=\"#0000ff\" "
               "transform=\"rotate(45)\"/></svg>",
        60, 60);
    // The size stays 2 x rx by 2 x ry. Had the ellipse really turned by 45 degrees, its box would
    // be about 31.6 in both directions.
    EXPECT_NEAR(covered(b).width(), 40, 1);
    EXPECT_NEAR(covered(b).height(), 20, 1);

    // A picture of height 100 is drawn 99 rows high.
    QImage picture(4, 4, QImage::Format_ARGB32);
    picture.fill(0xFF00FF00);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    b = render("<svg><image x=\"0\" y=\"0\" width=\"50\" height=\"100\" "
               "xlink:href=\"data:image/png;base64,"
            + png.toBase64() + "\"/></svg>",
        60, 120);
    EXPECT_EQ(covered(b).height(), 99);

    // Percent sizes resolve against the document; hidden and undrawable objects stay out.
    b = render("<svg width=\"40\" height=\"40\"><style>.off{drawable:none;}</style>"
               "<rect width=\"50%\" height=\"25%\" fill=\"#ff0000\"/>"
               "<rect y=\"20\" width=\"10\" height=\"10\" display=\"none\"/>"
               "<rect y=\"30\" width=\"10\" height=\"10\" class=\"off\"/>"
               "<g/><linearGradient/></svg>",
        40, 40);
    // 50% of 40 is 20 and 25% of 40 is 10. Either of the two hidden rects, at y = 20 and y = 30,
    // would stretch the box downwards if it were drawn.
    EXPECT_EQ(covered(b), QRect(0, 0, 20, 10));

    // A stroke of width 4 is drawn 3 pixels wide (0.75 per unit, whatever the screen).
    b = render("<svg><line x1=\"0\" y1=\"10\" x2=\"30\" y2=\"10\" stroke=\"#000000\" "
               "stroke-width=\"4\"/></svg>",
        40, 20);
    EXPECT_EQ(covered(b).height(), 3);
}

// The return value tells whether HotObject changed, not whether something was hit. So a second
// point in the same box gives false, and leaving the boxes gives true with a null HotObject.
TEST(SVGRender, HitTestFindsTheTopmostTextBox)
{
    TSVG_GDI doc;
    doc.LoadFromText("<svg><textedit x=\"0\" y=\"0\" width=\"20\" height=\"20\"/>"
                     "<textedit x=\"10\" y=\"0\" width=\"20\" height=\"20\"/></svg>");
    Bitmap32 b(40, 40);
    // The shift of 5 puts the boxes at x 5 to 25 and 15 to 35 on the bitmap. Point 16 lies in both
    // and the later object wins; point 6 lies only in the first. The tests below pass
    // GraphicsTransform, so they work in these shifted coordinates.
    doc.RenderToBitmap(b, 5, 0);
    EXPECT_TRUE(doc.HitTest(16, 5, doc.GraphicsTransform));
    EXPECT_EQ(doc.HotObject, doc.Objects[1].get());
    EXPECT_FALSE(doc.HitTest(17, 5, doc.GraphicsTransform));
    EXPECT_TRUE(doc.HitTest(6, 5, doc.GraphicsTransform));
    EXPECT_EQ(doc.HotObject, doc.Objects[0].get());
    EXPECT_TRUE(doc.HitTest(35, 5, doc.GraphicsTransform)); // right edge: outside
    EXPECT_EQ(doc.HotObject, nullptr);
    EXPECT_FALSE(doc.HitTest(36, 5, doc.GraphicsTransform));
}

TEST(SVGRender, TextAnchors)
{
    // "middle" centres on the point; "end" ends there; right to left swaps start and end.
    auto box = [](const char* anchor, bool rightToLeft) {
        TSVG_GDI doc;
        // Set before loading, so the direction is in place both while the text is read and while
        // it is drawn.
        doc.RightToLeft = rightToLeft;
        doc.LoadFromText("<svg><text x=\"100\" y=\"10\" font-family=\"Liberation Sans\" "
                         "font-size=\"24\" text-anchor=\""
            + QByteArray(anchor) + "\">WWWW</text></svg>");
        Bitmap32 b(200, 60);
        doc.RenderToBitmap(b);
        return covered(b);
    };
    const QRect middle = box("Middle", false);
    // The tolerance allows for the blank margins of the glyphs, since the box measures ink and not
    // the text's advance width.
    EXPECT_NEAR(middle.center().x(), 100, 2);
    EXPECT_GT(middle.width(), 40);
    EXPECT_GE(box("start", false).left(), 99);
    EXPECT_LE(box("end", false).right(), 101);
    // Right to left, "start" becomes the far alignment, and far reads from the left there:
    // the text still begins at the point; "end" ends there.
    EXPECT_GE(box("start", true).left(), 99);
    EXPECT_LE(box("end", true).right(), 101);
    EXPECT_GE(box("start", false).top(), 10); // the top of the text at the point
}

TEST(SVGRender, TextBoxesFromTheDatesTable)
{
    // The interpreter's path is checked first, so the import is tried only where there is
    // something to run. A missing module makes the exit code non-zero and skips the test as well.
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/python3"))
        || QProcess::execute(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral("-c"), QStringLiteral("import dbf")})
            != 0)
        GTEST_SKIP() << "python3-dbf is not installed";
    // Declared before the document, so the folder with the table is removed only after the
    // document has been destroyed.
    QTemporaryDir dir;
    const QString table = dir.filePath(QStringLiteral("dates.dbf"));
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"), QStringLiteral(R"PY(
import sys, dbf
t = dbf.Table(sys.argv[1], 'id C(4); text M; style C(60); type N(3,0)', codepage='utf8')
t.open(dbf.READ_WRITE)
t.append(('0101', 'New Year', 'Arial;12;1;#ff0000;1', 1))
t.append(('1224', 'Christmas Eve', '', 2))
t.close()
)PY"),
            table});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();

    // The database attribute on the root names the table file, while on a text box it names the id
    // of a record. Id 9999 is not in the table and must give an empty layout, not a failure.
    TSVG_GDI doc;
    doc.LoadFromText("<svg width=\"200\" height=\"100\" database=\"" + table.toUtf8()
        + "\"><textedit x=\"0\" y=\"0\" width=\"200\" height=\"40\" database=\"0101\" "
          "type=\"simple\" "
          "font-size=\"20\" fill=\"#000000\"/>"
          "<textedit x=\"0\" y=\"50\" width=\"200\" height=\"50\" indent=\"5\" database=\"1224\" "
          "font-size=\"16\" fill=\"#0000ff\" text-anchor=\"middle\"/>"
          "<textedit x=\"0\" y=\"50\" width=\"200\" height=\"50\" database=\"9999\"/></svg>");
    ASSERT_NE(doc.Table(), nullptr);
    const auto& simple = dynamic_cast<TSVGObjectTextEdit&>(*doc.Objects[0]);
    EXPECT_EQ(simple.Layout.text, QStringLiteral("New Year"));
    // The record's style text, with 12 and #ff0000, goes ahead of the element's own font-size of
    // 20 and black fill in the stored style.
    EXPECT_EQ(simple.Layout.simpleStyle.size, 12);
    EXPECT_EQ(simple.Layout.simpleStyle.color, QColor(255, 0, 0));
    const auto& rich = dynamic_cast<TSVGObjectTextEdit&>(*doc.Objects[1]);
    // The layout measures in millimetres: 200 - 2 x 5 = 190 units, taken as points, is about 67.03
    // mm.
    EXPECT_NEAR(rich.Layout.width, 190 / 72.0 * 25.4, 1e-3); // 200 less twice the indent
    ASSERT_TRUE(rich.Layout.picture);
    EXPECT_TRUE(dynamic_cast<TSVGObjectTextEdit&>(*doc.Objects[2]).Layout.text.isEmpty());

    Bitmap32 b(200, 100);
    doc.RenderToBitmap(b);
    // Each colour is counted only in the rows of its own box, which ties the ink to the right
    // record. Pure red, 0xFF0000, is not below 0x303030, so the upper count finds ink in the
    // element's black fill and not in the record's red.
    int blue = 0, black = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            const Color32 c = b.pixel(x, y);
            if ((c >> 24) > 128 && (c & 0xFF) > 128 && ((c >> 16) & 0xFF) < 100)
                blue += y >= 50;
            if ((c >> 24) > 128 && (c & 0xFFFFFF) < 0x303030)
                black += y < 40;
        }
    EXPECT_GT(blue, 50) << "the RTF layout of the record is drawn in the box";
    EXPECT_GT(black, 50) << "the simple text of the record is drawn";
}

TEST(SVGRender, SampleDrawingsAgreeWithLibrsvg)
{
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/rsvg-convert")))
        GTEST_SKIP() << "rsvg-convert (librsvg2-bin) is not installed";
    const QDir folder(test::sourceDir() + QStringLiteral("/data/edition/data/vector"));
    QTemporaryDir dir;
    for (const char* name : {"shapes.svg", "gradients.svg"}) {
        const QString source = folder.filePath(QString::fromLatin1(name));
        TSVG_GDI doc;
        doc.LoadFromFile(source);
        // Three times the size, so edges (they smooth, we do not) weigh less than areas.
        constexpr int zoom = 3;
        // The size is cut to whole units before zooming, and must equal the size of the other
        // renderer's picture, as asserted below.
        Bitmap32 ours(int(doc.Width) * zoom, int(doc.Height) * zoom);
        {
            // The block ends the painter before the bitmap's pixels are read.
            QPainter painter(&ours.image());
            BeginVectorGraphics(painter);
            painter.scale(zoom, zoom);
            doc.Render(painter);
        }

        // Our strokes are drawn at 0.75 of their width: give librsvg the same widths.
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(f.readAll());
        // Matches both the style form with a colon and the attribute form with a quote. Only the
        // number is captured as group 2, so a unit after it stays in the text.
        static const QRegularExpression width(QStringLiteral("stroke-width(:|=\")([0-9.]+)"));
        QString scaled;
        qsizetype last = 0;
        for (auto it = width.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            // Copies the text since the previous number unchanged, then writes the scaled one:
            // "stroke-width:4" becomes "stroke-width:3". The text after the last match is added
            // once the loop is done.
            scaled += text.mid(last, m.capturedStart(2) - last)
                + QString::number(m.captured(2).toDouble() * 0.75);
            last = m.capturedEnd(2);
        }
        scaled += text.mid(last);
        const QString copy = dir.filePath(QString::fromLatin1(name));
        QFile out(copy);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(scaled.toUtf8());
        // Closing flushes the copy to disk; rsvg-convert reads it as a separate process.
        out.close();
        const QString png = copy + QStringLiteral(".png");
        ASSERT_EQ(
            QProcess::execute(QStringLiteral("/usr/bin/rsvg-convert"),
                {QStringLiteral("-z"), QString::number(zoom), QStringLiteral("-o"), png, copy}),
            0);
        const QImage theirs = QImage(png).convertToFormat(QImage::Format_ARGB32);
        // The loops run over their size but read both pictures, so the sizes must agree first.
        ASSERT_EQ(theirs.size(), ours.image().size());

        // Edges differ (they smooth, we do not), so do dash lengths, and our rects reach
        // half a unit further up and left; areas, fills and gradients must match.
        int off = 0;
        double total = 0;
        for (int y = 0; y < theirs.height(); ++y)
            for (int x = 0; x < theirs.width(); ++x) {
                const QColor a = QColor::fromRgba(ours.pixel(x, y));
                const QColor b = QColor::fromRgba(theirs.pixel(x, y));
                // A pixel's difference is that of its worst channel: (255, 0, 0) against (250, 10,
                // 0) at equal alpha gives 10.
                const int d
                    = std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                        std::abs(a.blue() - b.blue()), std::abs(a.alpha() - b.alpha())});
                total += d;
                off += d > 48;
            }
        const double pixels = double(theirs.width()) * theirs.height();
        // Asked for, both renders are kept where the test keeps what it shows a person.
        if (const QString shots = qEnvironmentVariable("ALBUMEN_SCREENSHOT_DIR");
            !shots.isEmpty()) {
            ours.image().save(
                QStringLiteral("%1/ours-%2.png").arg(shots, QString::fromLatin1(name)));
            theirs.save(QStringLiteral("%1/theirs-%2.png").arg(shots, QString::fromLatin1(name)));
        }
        // Two limits work together: fewer than 3.5% of the pixels may differ by more than 48, and
        // the mean difference must stay below 5 of 255. The second catches a slight shift of
        // colour over a large area, which the first would let pass.
        EXPECT_LT(off / pixels, 0.035) << name;
        EXPECT_LT(total / pixels, 5.0) << name;
    }
}

TEST(SVGRender, SampleDrawingsScreenshot)
{
    // Every sample drawing draws something; with ALBUMEN_SCREENSHOT_DIR set, a sheet of them.
    const QDir folder(test::sourceDir() + QStringLiteral("/data/edition/data/vector"));
    const QStringList files = folder.entryList({QStringLiteral("*.svg")}, QDir::Files);
    // Holds three cells of 520 side by side; a drawing of 500 x 380 sits in its cell with a margin
    // of 10, at x = 10, 530 and 1050.
    Bitmap32 sheet(3 * 520, 400);
    sheet.image().fill(0xFFFFFFFF);
    int column = 0;
    for (const QString& name : files) {
        TSVG_GDI doc;
        doc.LoadFromFile(folder.filePath(name));
        Bitmap32 b(500, 380);
        {
            QPainter painter(&b.image());
            BeginVectorGraphics(painter);
            painter.scale(2, 2);
            doc.Render(painter);
        }
        EXPECT_FALSE(covered(b).isEmpty()) << name.toStdString();
        // This painter lives for one pass of the loop only, so none is still active on the sheet
        // when it is saved.
        QPainter painter(&sheet.image());
        painter.drawImage(10 + 520 * (column++ % 3), 10, b.image());
    }
    const QString shots = qEnvironmentVariable("ALBUMEN_SCREENSHOT_DIR");
    if (!shots.isEmpty())
        sheet.image().save(shots + QStringLiteral("/sample-drawings.png"));
}
