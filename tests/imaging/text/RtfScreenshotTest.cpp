// Shows a laid-out rich text in a window at two screen resolutions (96 and 192 pixels
// per inch). With ALBUMEN_SCREENSHOT_DIR set and a real display (xvfb-run with
// QT_QPA_PLATFORM=xcb) the window is shown and the screen grabbed into that folder.

#include "imaging/text/RtfLayout.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

using namespace albumen;

namespace {

// Font sizes are in half points, so \fs18 is the 9 pt named in the text, and indents are in
// twentieths of a point, so \li567 is 567 / 1440 inch, or 1 cm. The colour table opens with an
// empty entry, which makes \cf1 the red one. Letters outside ASCII are written as escapes; those
// in font 3 are read as Hebrew through charset 177.
const QByteArray kText
    = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman Times New "
      "Roman;}"
      "{\\f2\\fmodern Courier New;}{\\f3\\fnil\\fcharset177 Arial;}}"
      "{\\colortbl "
      ";\\red200\\green0\\blue0;\\red0\\green90\\blue200;\\red255\\green230\\blue90;"
      "\\red0\\green140\\blue60;}"
      "\\pard\\qc\\sa120\\f1\\fs48\\b Sommerurlaub 2024\\b0\\par"
      "\\pard\\qj\\sa120\\f0\\fs22 Ein Absatz im Blocksatz mit \\cf1 roter\\cf0 , \\cf2\\i blauer "
      "kursiver\\i0\\cf0  und "
      "\\highlight3 markierter\\highlight0  Schrift, lang genug f\\'fcr mehrere Zeilen im "
      "Kasten.\\par"
      "\\pard\\li567\\sa120\\f2\\fs18 Courier, 9 pt, 1 cm eingezogen\\par"
      "\\pard\\qr\\sa120\\f1\\fs32\\cf4\\ul Rechtsb\\'fcndig, 16 pt\\ulnone\\cf0\\par"
      "\\pard\\rtlpar\\f3\\fs28 \\'f9\\'ec\\'e5\\'ed \\'f2\\'e5\\'ec\\'ed! \\b \\'e6\\'e4\\'e5\\b0 "
      " 2024\\par}";

// Paints one picture twice, side by side, scaled by the pixel density alone. It shares ownership
// of a picture it cannot change, so the layout data and the view may go in either order.
class TextView : public QWidget {
public:
    explicit TextView(std::shared_ptr<const RichTextPicture> picture)
        : m_picture(std::move(picture))
    {
        const QSizeF mm = m_picture->sizeMillimetres();
        // Room for both widths with a gap before, between and after them, and for the taller copy
        // with its caption. A picture of 70 by 60 mm gives 264.6 + 529.1 + 60, cut to 853 pixels,
        // by 453.5 + 60, cut to 513.
        resize(int(mm.width() * pixelsPerMm(96) + mm.width() * pixelsPerMm(192) + 3 * kGap),
            int(mm.height() * pixelsPerMm(192) + 2 * kGap + 20));
    }

    // An inch is 25.4 mm, so 96 pixels per inch are about 3.78 pixels per millimetre. The test
    // below uses this and kGap to find the boxes again, so both are public.
    static double pixelsPerMm(int dotsPerInch) { return dotsPerInch / 25.4; }
    static constexpr int kGap = 20;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        const QSizeF mm = m_picture->sizeMillimetres();
        double x = kGap;
        for (const int dpi : {96, 192}) {
            const QRectF box(
                x, kGap + 20, mm.width() * pixelsPerMm(dpi), mm.height() * pixelsPerMm(dpi));
            // The frame must stay lighter than the ink limit of 100 in the test below, or its
            // sides would be measured instead of the text.
            painter.setPen(QColor(180, 180, 180));
            painter.drawRect(box.adjusted(-1, -1, 1, 1));
            painter.setPen(Qt::black);
            painter.drawText(QPointF(x, kGap + 12), QString("%1 pixels per inch").arg(dpi));
            m_picture->draw(painter, box);
            x += box.width() + kGap;
        }
    }

private:
    std::shared_ptr<const RichTextPicture> m_picture;
};

} // namespace

TEST(RtfScreenshot, ALaidOutTextShowsAtTwoResolutions)
{
    TZTRtfData data;
    data.kind = "rtf";
    data.text = QString::fromLatin1(kText);
    data.width = 70;
    data.height = 60;
    ASSERT_TRUE(LayoutRtfData(data));
    TextView view(data.picture);

    // Both copies are drawn, the second twice as large.
    const QImage image = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Finds the first and last column holding a dark pixel, or -1 for both if there is none. The
    // scan starts at the top of the boxes, below the caption's baseline, to measure the picture
    // and not its caption.
    auto inkColumns = [&image](int from, int to) {
        int first = -1;
        int last = -1;
        for (int x = from; x < to; ++x)
            for (int y = TextView::kGap + 20; y < image.height(); ++y) {
                const QRgb p = image.pixel(x, y);
                if (qGray(p) < 100) {
                    if (first < 0)
                        first = x;
                    last = x;
                    break;
                }
            }
        return std::pair(first, last);
    };
    // Half a gap past the left box: for 70 mm that is 20 + 264 + 10 = 294, while the right box
    // starts near 304.
    const int split = TextView::kGap
        + int(data.picture->sizeMillimetres().width() * TextView::pixelsPerMm(96))
        + TextView::kGap / 2;
    const auto small = inkColumns(0, split);
    const auto large = inkColumns(split, image.width());
    ASSERT_GE(small.first, 0);
    ASSERT_GE(large.first, 0);
    // Equal line breaks at both densities make the ink twice as wide; the tolerance takes up
    // rounding to whole pixels.
    EXPECT_NEAR(double(large.second - large.first) / (small.second - small.first), 2.0, 0.1);

    const QString dir = qEnvironmentVariable("ALBUMEN_SCREENSHOT_DIR");
    // Without a folder or an X11 display the test ends here as passed, with the ink already
    // measured.
    if (dir.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    view.move(0, 0);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QTest::qWait(300);
    // Window 0 means the whole screen, and the rectangle starts at its corner. That's why the view
    // is moved to (0, 0) and must be exposed before the grab.
    const QPixmap shot = view.screen()->grabWindow(0, 0, 0, view.width(), view.height());
    ASSERT_TRUE(shot.save(QDir(dir).filePath("rtf-layout-96-192.png")));
}
