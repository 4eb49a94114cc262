// Where the layout puts text: tab stops, raised and lowered runs, as word processors
// place them.

#include "RichTextTestSupport.h"

#include "platform/richtext/RichTextLayout.h"
#include "platform/richtext/RtfReader.h"

#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <gtest/gtest.h>

using namespace albumen;
using namespace albumen::test;

namespace {

// Where a piece of the laid-out text begins or ends, in twips from the box's left edge.
double twipsAt(const RichTextLayout& layout, const QString& text, bool end = false)
{
    const QTextCursor found = layout.document().find(text);
    EXPECT_FALSE(found.isNull()) << text.toStdString();
    const QTextBlock block = found.block();
    // Document positions are turned into positions within the block, which is what QTextLayout
    // counts in.
    const int position = (end ? found.selectionEnd() : found.selectionStart()) - block.position();
    const QTextLayout* lines = block.layout();
    const QTextLine line = lines->lineForTextPosition(position);
    // cursorToX counts from the layout's origin, so the layout's own place in the document is
    // added before the conversion.
    return layout.pixelsToTwips(lines->position().x() + line.cursorToX(position));
}

} // namespace

TEST(RichTextLayout, TabStopsAreWhereWordProcessorsPutThem)
{
    struct Case {
        const char* name;
        QByteArray paragraph; // in a 10 pt Courier New text
        QString text;
        bool end; // the place after the text, not before it
        double twips;
    };
    // At 10 pt a Courier New character is 0.6 em wide, 6 pt or 120 twips. Hence XXXX is 480 twips
    // wide and ends 240 after a centre stop, and a decimal sign centred on its stop begins 60
    // before it. With \li500 the text a ends at 620, so the next default stop is 720, counted from
    // the box; counted from the indent it would be 1220.
    const Case cases[] = {
        {"a hanging indent is a stop", "\\pard\\li720\\fi-360 1.\\tab First item", "First", false,
            720},
        {"stops count from the box's edge in an indented paragraph",
            "\\pard\\li720\\fi-360\\tx1440 Code:\\tab x = 42;", "x =", false, 1440},
        {"default stops count from the box's edge", "\\pard\\li500 a\\tab b", "b", false, 720},
        {"a right stop measures its text up to the line break",
            "\\pard\\tqr\\tx4320 Name\\tab Price\\line and a long second line of text", "Price",
            true, 4320},
        {"a centred stop measures its text up to the line break",
            "\\pard\\tqc\\tx4320 a\\tab XXXX\\line and a long second line of text", "XXXX", true,
            4320 + 240},
        {"a decimal stop aligns on the language's decimal comma",
            "\\pard\\tqdec\\tx2880\\lang1031 Summe\\tab 1234,56", ",", false, 2880 - 60},
        {"a decimal stop aligns on the point without a language",
            "\\pard\\tqdec\\tx2880 Sum\\tab 1234.56", ".", false, 2880 - 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument document;
        RtfReader::read("{\\rtf1\\deff0\\deftab720{\\fonttbl{\\f0 Courier New;}}\\f0\\fs20 "
                + c.paragraph + "\\par}",
            document);
        RichTextLayout layout(document, 300);
        layout.layOut(8000);
        EXPECT_NEAR(twipsAt(layout, c.text, c.end), c.twips, 12);
    }
}

TEST(RichTextLayout, RaisedAndLoweredRunsLeaveTheBaseline)
{
    // \up12 and \dn12: six points above and below the line's baseline.
    QTextDocument document;
    RtfReader::read(
        "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0\\fs40 x   {\\up12 x}   {\\dn12 x}   x\\par}",
        document);
    const int dpi = 300;
    RichTextPicture picture(document, dpi, 4000, 1440);
    // 4000 twips at 300 dpi are 833 pixels, and the 1440 twips of height are one inch, thus dpi
    // pixels.
    const QSize size(int(4000 * dpi / 1440), dpi);
    const QImage image = picture.toImage(size);
    // The ink of each "x", left to right: its lowest row.
    QList<int> bottoms;
    int inkBottom = -1;
    // The loop takes one column past the right edge. No row is looked at there, so lowest stays -1
    // and closes an x that touches the edge.
    for (int x = 0; x <= image.width(); ++x) {
        int lowest = -1;
        for (int y = 0; x < image.width() && y < image.height(); ++y)
            if (qAlpha(image.pixel(x, y)) > 128)
                lowest = y;
        // A column with ink belongs to the current x; the first empty column after it ends that x
        // and stores its lowest row.
        if (lowest >= 0) {
            inkBottom = std::max(inkBottom, lowest);
        } else if (inkBottom >= 0) {
            bottoms << inkBottom;
            inkBottom = -1;
        }
    }
    ASSERT_EQ(bottoms.size(), 4);
    EXPECT_EQ(bottoms[0], bottoms[3]);
    // 6 pt at 300 dpi are 25 pixels. Rows are numbered downwards, so the raised x has the smaller
    // bottom row.
    const double sixPoints = 6.0 * dpi / 72;
    EXPECT_NEAR(bottoms[0] - bottoms[1], sixPoints, 3) << "raised";
    EXPECT_NEAR(bottoms[2] - bottoms[0], sixPoints, 3) << "lowered";
}
