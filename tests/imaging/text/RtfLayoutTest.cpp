/*
 * Checks how RTF records become measured pictures, along with the helpers for cleaning RTF, making
 * it from plain text, inserting it and using the clipboard. PrepareRtfData loads a record into one
 * shared editor, from which RichTextLayout makes a layout for a reference resolution;
 * LayoutRtfData fills in the picture, the measured size and the cut flag of the record itself.
 * Because the editor is shared, a load must leave nothing behind of the text before it. Lengths
 * are mostly compared in twips, 1440 to the inch, so that results at different resolutions can be
 * set side by side.
 */
#include "imaging/text/RtfLayout.h"

#include "imaging/text/RtfParser.h"
#include "platform/richtext/RtfReader.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QScreen>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <gtest/gtest.h>
#include <limits>

#include "TestSupport.h"

using namespace albumen;

namespace {

// Several fonts, sizes, colours, alignments, indents, tab stops, exact line spacing and
// a right-to-left paragraph.
const QByteArray kSample
    = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman Times New "
      "Roman;}"
      "{\\f2\\fmodern Courier New;}{\\f3\\fnil\\fcharset177 Arial;}}"
      "{\\colortbl ;\\red200\\green0\\blue0;\\red0\\green90\\blue200;\\red255\\green240\\blue120;}"
      "\\pard\\qc\\f1\\fs56\\b Sommerurlaub 2024\\b0\\par"
      "\\pard\\qj\\sa120\\f0\\fs24 Ein Absatz im Blocksatz mit \\cf1 roter\\cf0 , \\cf2\\i "
      "blauer\\i0\\cf0  und "
      "\\highlight3 markierter\\highlight0  Schrift, lang genug f\\'fcr mehrere Zeilen im "
      "Kasten.\\par"
      "\\pard\\li720\\fi-360\\tx1440\\f2\\fs20 Code:\\tab int x = 42;\\par"
      "\\pard\\qr\\sl-400\\slmult0\\f1\\fs32\\ul Rechtsb\\'fcndig\\ulnone\\par"
      "\\pard\\rtlpar\\f3\\fs28 \\'f9\\'ec\\'e5\\'ed \\'f2\\'e5\\'ec\\'ed 2024\\par}";

// Where every line of the sample starts, where it stands and how wide it is, in twips.
struct LineInfo {
    // Counts characters from the start of its paragraph, not of the document.
    int textStart;
    double x;
    // Measured from the top of the document, so that lines of different paragraphs can be
    // subtracted from each other.
    double top;
    // The natural width of the text, without the room left over in the line.
    double width;
};

// Returns one list for each paragraph, holding one entry for each line. The layout is built from
// the shared editor, so the record has to be loaded into it first.
std::vector<std::vector<LineInfo>> sampleLines(int dotsPerInch, double widthMm)
{
    TZTRtfData data;
    data.kind = "rtf";
    data.text = QString::fromLatin1(kSample);
    data.width = float(widthMm);
    PrepareRtfData(data);
    RichTextLayout layout(SharedRichEdit(), dotsPerInch);
    // For a width of 80 mm this is 8000 hundredths, which give 4535 twips.
    layout.layOut(HundredthsMmToTwips(int(widthMm * 100)));
    std::vector<std::vector<LineInfo>> out;
    const QTextDocument& document = layout.document();
    for (QTextBlock b = document.firstBlock(); b.isValid(); b = b.next()) {
        out.emplace_back();
        // Line positions are relative to their block, so the top of the block is added to them
        // below.
        const double blockTop = document.documentLayout()->blockBoundingRect(b).top();
        for (int i = 0; i < b.layout()->lineCount(); ++i) {
            const QTextLine line = b.layout()->lineAt(i);
            out.back().push_back({line.textStart(), layout.pixelsToTwips(line.x()),
                layout.pixelsToTwips(blockTop + line.y()),
                layout.pixelsToTwips(line.naturalTextWidth())});
        }
    }
    return out;
}

// Where the text after a default tab stop starts, in twips, laid out by the shared editor
// right after a text whose default stops were 0.3 inch.
double defaultTabTwips(int dotsPerInch)
{
    TZTRtfData data;
    data.kind = "rtf";
    // These default stops of 432 twips would remain in the shared editor if the next load did not
    // reset them, and that is what the result shows.
    data.text = "{\\rtf1\\deftab432 A\\tab B\\par}";
    PrepareRtfData(data);
    data.text = "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0 A\\tab B\\par}";
    PrepareRtfData(data);
    RichTextLayout layout(SharedRichEdit(), dotsPerInch);
    layout.layOut(5000);
    // Position 2 lies behind the A and the tab, so this is the left edge of B.
    return layout.pixelsToTwips(layout.document().firstBlock().layout()->lineAt(0).cursorToX(2));
}

// Puts the measured size, the start, place and width of the lines and a default tab stop into one
// text, so that layouts made in separate processes can be compared as strings. Rounding twips to
// one decimal keeps floating-point noise out.
std::string layoutFingerprint(int dotsPerInch)
{
    TZTRtfData data;
    data.kind = "rtf";
    data.text = QString::fromLatin1(kSample);
    data.width = 80;
    data.height = 50;
    // The record and the lines added below use the same resolution, so both parts describe one
    // layout.
    data.referenceResolution = dotsPerInch;
    EXPECT_TRUE(LayoutRtfData(data));
    QString out = QString("h=%1 w=%2")
                      .arg(double(data.measuredHeight), 0, 'f', 4)
                      .arg(double(data.measuredWidth), 0, 'f', 4);
    for (const auto& block : sampleLines(dotsPerInch, 80))
        for (const LineInfo& l : block)
            out += QString(" %1:%2/%3/%4")
                       .arg(l.textStart)
                       .arg(l.x, 0, 'f', 1)
                       .arg(l.top, 0, 'f', 1)
                       .arg(l.width, 0, 'f', 1);
    // tab stops carry a nudge of 1/128 pixel that Qt scales with the screen: whole twips
    out += QString(" tab=%1").arg(defaultTabTwips(dotsPerInch), 0, 'f', 0);
    return out.toStdString();
}

} // namespace

TEST(RtfLayout, UnitsAndTheTextCutTest)
{
    // 10000 * 1440 / 2540 is 5669.29; the result is a whole number of twips.
    EXPECT_EQ(HundredthsMmToTwips(10000), 5669); // a 100 mm box
    EXPECT_EQ(HundredthsMmToTwips(0), 0);
    EXPECT_EQ(HundredthsMmToTwips(2000000), 1133858); // 20 m, beyond 32-bit arithmetic
    EXPECT_NEAR(TwipsToMm(RtfMaximumHeightTwips), 540.0, 0.01);
    EXPECT_NEAR(TwipsToMm(1440), 25.4, 1e-9);
    // A text may stand slightly over its box before it counts as cut: 0.04 mm is let through, 0.06
    // mm is not.
    EXPECT_FALSE(RtfTextCut(50.04f, 50.0f));
    EXPECT_TRUE(RtfTextCut(50.06f, 50.0f));
    EXPECT_FALSE(RtfTextCut(49.0f, 50.0f));
    EXPECT_FALSE(RtfTextCut(0.0f, 0.0f));
}

TEST(RtfLayout, LaysARecordOutIntoAPicture)
{
    TZTRtfData data;
    data.kind = "rtf";
    // The blanks before the group must not reach data.rtf, which is checked below to begin with
    // the brace.
    data.text = "  {\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 One line.\\par}\r\n\0";
    data.width = 100;
    data.height = 30;
    ASSERT_TRUE(LayoutRtfData(data));
    ASSERT_TRUE(data.picture);
    EXPECT_EQ(data.picture->sizeTwips().width(), 5669);
    // The measured width is the box in whole twips converted back, so it is compared with 5669
    // twips and not with 100 mm.
    EXPECT_FLOAT_EQ(data.measuredWidth, float(TwipsToMm(5669)));
    // one line of 12 pt Arial: about 0.46 cm
    EXPECT_GT(data.measuredHeight, 3.5f);
    EXPECT_LT(data.measuredHeight, 6.0f);
    EXPECT_FALSE(data.textCut);
    EXPECT_NEAR(data.picture->sizeMillimetres().height(), data.measuredHeight, 0.01);
    EXPECT_TRUE(data.rtf.startsWith("{\\rtf1"));

    // Less than one line of this text, so the same record laid out again must now report a cut.
    data.height = 3.0f;
    ASSERT_TRUE(LayoutRtfData(data));
    EXPECT_TRUE(data.textCut);

    // widths no box can have: the picture is never negative
    for (const float width : {-5.0f, std::numeric_limits<float>::quiet_NaN(), 20000.0f}) {
        SCOPED_TRACE(width);
        data.width = width;
        ASSERT_TRUE(LayoutRtfData(data));
        EXPECT_GE(data.picture->sizeTwips().width(), 0);
        EXPECT_GE(data.measuredWidth, 0.0f);
    }
    // The picture still belongs to the last width tried. 20000 mm are 2000000 hundredths, which
    // are converted in full and not clamped.
    EXPECT_EQ(data.picture->sizeTwips().width(), 1133858);

    // After this the record holds no picture and has to be laid out again before it can be drawn.
    FreeRtfLayout(data);
    EXPECT_FALSE(data.picture);
}

// Lengths far beyond any page must not overflow the layout into negative heights.
TEST(RtfLayout, HostileParagraphLengthsStayWithinThePage)
{
    // 2147483647 is the largest signed 32-bit value, so adding to it or scaling it in int
    // arithmetic would overflow. The entries put it into line spacing, paragraph spacing, indents
    // and tab stops.
    const char* const lengths[] = {"\\sl2147483647", "\\sl-2147483647\\slmult1",
        "\\sb2147483647\\sa2147483647", "\\li2147483647", "\\li-2147483647\\fi-2147483647",
        "\\ri2147483647", "\\tx2147483647\\tx-5"};
    for (const char* words : lengths) {
        SCOPED_TRACE(words);
        TZTRtfData data;
        data.kind = "rtf";
        // The blank after %1 ends the last control word and is not part of the text.
        data.text = QStringLiteral("{\\rtf1\\pard%1 first line\\tab of text\\par second\\par}")
                        .arg(QLatin1String(words));
        data.width = 100;
        data.height = 50;
        ASSERT_TRUE(LayoutRtfData(data));
        EXPECT_GE(data.measuredHeight, 0.0f);
        EXPECT_LE(data.measuredHeight, 540.0f);
    }
}

TEST(RtfLayout, ATextTallerThan540MillimetresIsLaidOutUpTo540)
{
    TZTRtfData data;
    data.kind = "rtf";
    QByteArray rtf = "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0\\fs48 ";
    // \\fs48 is 24 pt, so a line takes more than 8 mm and 200 of them more than 1.6 m, far beyond
    // the limit.
    for (int i = 0; i < 200; ++i)
        rtf += "Line " + QByteArray::number(i) + "\\par ";
    data.text = QString::fromLatin1(rtf + "}");
    data.width = 50;
    data.height = 100;
    ASSERT_TRUE(LayoutRtfData(data));
    EXPECT_LE(data.measuredHeight, 540.0f);
    // The lower bound shows that the page is filled to within a few lines of the limit, and not
    // cut at the box height of 100 mm.
    EXPECT_GT(data.measuredHeight, 520.0f);
    EXPECT_TRUE(data.textCut);
}

TEST(RtfLayout, SimpleTextsTakeTheirStyleAndAlignment)
{
    // The alignment follows the reading direction: 0 is the start, 1 the centre and 2 the end. So
    // 0 means left in left-to-right text and right in right-to-left text.
    struct Case {
        bool rightToLeft;
        int alignment;
        Qt::Alignment expected;
    };
    const Case cases[]
        = {{false, 0, Qt::AlignLeft}, {false, 1, Qt::AlignHCenter}, {false, 2, Qt::AlignRight},
            {true, 0, Qt::AlignRight}, {true, 1, Qt::AlignHCenter}, {true, 2, Qt::AlignLeft}};
    for (const Case& c : cases) {
        // The tens digit marks right-to-left: a trace of 12 is alignment 2 in that direction.
        SCOPED_TRACE(c.alignment + (c.rightToLeft ? 10 : 0));
        TZTRtfData data;
        data.kind = "simple";
        data.text = "Erste Zeile\r\nzweite Zeile";
        // 1 is bold, 4 is underline and 8 is strike-out, which a simple text must ignore.
        data.simpleStyle = {"Times New Roman", 18, 1 | 4 | 8, c.alignment, QColor(10, 20, 30)};
        data.rightToLeft = c.rightToLeft;
        data.width = 60;
        ASSERT_TRUE(LayoutRtfData(data));
        QTextDocument back;
        // Reading the produced RTF into a separate document makes the checks cover what was
        // written, not what the shared editor still holds.
        RtfReader::read(data.rtf, back);
        // The CR LF has to count as one break; taken as two it would give three paragraphs.
        ASSERT_EQ(back.blockCount(), 2);
        const QTextBlock first = back.firstBlock();
        EXPECT_EQ(first.text(), "Erste Zeile");
        EXPECT_EQ(first.next().text(), "zweite Zeile");
        EXPECT_EQ(first.blockFormat().layoutDirection(),
            c.rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        // RTF's \\ql and \\qr name the page's edges in either direction, as other readers
        // take them: a right-to-left "start" is written as \\qr.
        static const char* const words[] = {"\\ql", "\\qc", "\\qr"};
        // Picks the control word by the side seen on the page: 0 for left, 1 for centre, 2 for
        // right.
        const int visualIndex = c.expected == Qt::AlignLeft ? 0
            : c.expected == Qt::AlignRight                  ? 2
                                                            : 1;
        EXPECT_TRUE(data.rtf.contains(
            QByteArray(c.rightToLeft ? "\\rtlpar" : "\\ltrpar") + words[visualIndex]))
            << data.rtf.constData();
        const QTextBlockFormat f = first.blockFormat();
        // Qt mirrors left and right in a right-to-left paragraph unless AlignAbsolute is set.
        // Either form is accepted here and turned into the visible side: a stored AlignLeft
        // without the flag is seen at the right.
        Qt::Alignment visual = f.alignment() & Qt::AlignHorizontal_Mask;
        if (f.layoutDirection() == Qt::RightToLeft && !(f.alignment() & Qt::AlignAbsolute)
            && !(visual & Qt::AlignHCenter))
            visual = visual & Qt::AlignLeft ? Qt::AlignRight : Qt::AlignLeft;
        // The horizontal mask includes AlignAbsolute, which has to be taken out before comparing.
        EXPECT_EQ(visual & ~Qt::AlignAbsolute, c.expected);
        const QTextCharFormat cf = first.begin().fragment().charFormat();
        EXPECT_EQ(cf.fontFamilies().toStringList().value(0), "Times New Roman");
        EXPECT_EQ(cf.fontPointSize(), 18);
        EXPECT_EQ(cf.fontWeight(), QFont::Bold);
        EXPECT_TRUE(cf.fontUnderline());
        EXPECT_FALSE(cf.fontStrikeOut())
            << "the simple style knows bold, italic and underline only";
        EXPECT_EQ(cf.foreground().color(), QColor(10, 20, 30));
    }
}

// Qt takes the screen's dpi settings at application start, so each dpi needs a process of its own.
// The test starts its own program again with the probe variable set and compares the fingerprint
// the child prints with the one made here.
TEST(RtfLayout, LayoutIsTheSameWhateverTheScreenDpi)
{
    if (!qEnvironmentVariableIsEmpty("ALBUMEN_RTF_LAYOUT_PROBE")) {
        // run as a child: print the screen's dpi and the fingerprint, and stop
        std::printf("SCREEN %d\nLAYOUT %s\n",
            qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY()),
            layoutFingerprint(300).c_str());
        return;
    }
    const std::string here = layoutFingerprint(300);
    for (const char* dpi : {"96", "144", "192"}) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ALBUMEN_RTF_LAYOUT_PROBE", "1");
        env.insert("QT_FONT_DPI", dpi);
        env.insert("QT_ENABLE_HIGHDPI_SCALING", "0"); // else Qt turns the dpi into a pixel ratio
        child.setProcessEnvironment(env);
        // The filter limits the child to this test, and the variable set above keeps it from
        // starting children itself.
        child.start(QCoreApplication::applicationFilePath(),
            {"--gtest_filter=RtfLayout.LayoutIsTheSameWhateverTheScreenDpi"});
        ASSERT_TRUE(child.waitForFinished(60000));
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        // Without this check, equal fingerprints could simply mean that the dpi setting had no
        // effect.
        EXPECT_TRUE(out.contains(QString("SCREEN %1\n").arg(dpi)))
            << "the child's screen has that dpi: " << out.toStdString();
        // The test framework prints lines of its own, so the marker is searched for; 7 is the
        // length of "LAYOUT " with its blank.
        const qsizetype at = out.indexOf("LAYOUT ");
        ASSERT_GE(at, 0) << out.toStdString();
        EXPECT_EQ(out.mid(at + 7).section('\n', 0, 0).toStdString(), here)
            << "screen at " << dpi << " dpi";
    }
}

TEST(RtfLayout, ParagraphLengthsAreTrueToSizeOnEveryReferenceDevice)
{
    for (const int dpi : {150, 300, 600}) {
        SCOPED_TRACE(dpi);
        const auto lines = sampleLines(dpi, 80);
        // The sample has five \\par, and the last one must not open an empty sixth paragraph.
        ASSERT_EQ(lines.size(), 5u);
        // \\li720\\fi-360: the first line at 360 twips, the tab stop at 1440
        EXPECT_NEAR(lines[2][0].x, 360, 2);
        // \\sa120 after the second paragraph
        EXPECT_NEAR(
            lines[2][0].top - lines[1].back().top - (lines[1][1].top - lines[1][0].top), 120, 2);
        // the same line breaks at every resolution
        const auto reference = sampleLines(300, 80);
        for (size_t b = 0; b < lines.size(); ++b) {
            // The line counts have to agree before lines are compared by index; ASSERT ends the
            // test otherwise.
            ASSERT_EQ(lines[b].size(), reference[b].size());
            for (size_t i = 0; i < lines[b].size(); ++i)
                EXPECT_EQ(lines[b][i].textStart, reference[b][i].textStart);
        }
    }
    // \\sl-400\\slmult0: exactly 400 twips from line to line
    QTextDocument exact;
    // \\line breaks the line without ending the paragraph, so all three lines are in the first
    // block.
    RtfReader::read(
        "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\pard\\sl-400\\slmult0\\f0\\fs32 A\\line B\\line C\\par}",
        exact);
    for (const int dpi : {150, 300, 600}) {
        RichTextLayout layout(exact, dpi);
        layout.layOut(5000);
        const QTextLayout* lines = layout.document().firstBlock().layout();
        ASSERT_EQ(lines->lineCount(), 3);
        // Taken between the second and third lines, so the placing of the paragraph's first line
        // has no part in it.
        EXPECT_NEAR(layout.pixelsToTwips(lines->lineAt(2).y() - lines->lineAt(1).y()), 400, 2)
            << dpi;
    }
    // a tab stop at 1440 twips: the text after it starts there
    QTextDocument document;
    RtfReader::read("{\\rtf1{\\fonttbl{\\f0 Arial;}}\\pard\\tx1440\\f0 A\\tab B\\par}", document);
    for (const int dpi : {150, 300, 600}) {
        // Built from a local document, so nothing left in the shared editor can play a part.
        RichTextLayout layout(document, dpi);
        layout.layOut(5000);
        const QTextLine line = layout.document().firstBlock().layout()->lineAt(0);
        EXPECT_NEAR(layout.pixelsToTwips(line.cursorToX(2)), 1440, 2) << dpi;
    }
    // default stops every half inch, also in the shared editor after a text with stops of
    // its own
    for (const int dpi : {150, 300, 600}) {
        SCOPED_TRACE(dpi);
        // 720 twips are half an inch. Stops left over from the text loaded before would put B at
        // 432.
        EXPECT_NEAR(defaultTabTwips(dpi), 720, 2);
    }
}

TEST(RtfLayout, ThePictureDrawsAtAnyScale)
{
    TZTRtfData data;
    data.kind = "rtf";
    data.text = QString::fromLatin1(kSample);
    data.width = 80;
    ASSERT_TRUE(LayoutRtfData(data));
    // Finds the box around the pixels that are more than half opaque. Rows are read as 32-bit QRgb
    // values, so the image must have that layout. Uniting the null rectangle with a pixel gives
    // just that pixel, so an image without ink returns an empty box.
    auto inkBox = [](const QImage& image) {
        QRect box;
        for (int y = 0; y < image.height(); ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(row[x]) > 128)
                    box |= QRect(x, y, 1, 1);
        }
        return box;
    };
    const QSizeF mm = data.picture->sizeMillimetres();
    // 4 pixels to the millimetre here and 12 below, so a position in the large image divided by 3
    // must match the small one, give or take 2 pixels.
    const QImage small = data.picture->toImage(QSize(int(mm.width() * 4), int(mm.height() * 4)));
    const QImage large = data.picture->toImage(QSize(int(mm.width() * 12), int(mm.height() * 12)));
    const QRect a = inkBox(small);
    const QRect b = inkBox(large);
    // Two blank images would otherwise agree with each other.
    ASSERT_FALSE(a.isEmpty());
    EXPECT_NEAR(b.left() / 3.0, a.left(), 2.0);
    EXPECT_NEAR(b.right() / 3.0, a.right(), 2.0);
    EXPECT_NEAR(b.bottom() / 3.0, a.bottom(), 2.0);
}

TEST(RtfLayout, CleanupRewritesOrReducesToPlainText)
{
    // An entry is a font name, a semicolon and the font to use instead; with nothing after the
    // semicolon the font stays as it is.
    const QStringList fonts = {"Arial;", "Times New Roman;Liberation Serif"};
    TRtfCleanup result;
    // True means that nothing had to change; the text is still handed out in the result.
    EXPECT_TRUE(CleanupRtf(fonts, "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0 Hallo\\par}", result));
    EXPECT_EQ(result.flags, 0);
    EXPECT_TRUE(result.rtf.contains(" Arial;"));

    EXPECT_FALSE(CleanupRtf(fonts,
        "{\\rtf1{\\fonttbl{\\f0 Times New Roman;}{\\f1 Wingdings;}}\\f0 a\\f1 b\\ulwave c\\par}",
        result));
    EXPECT_EQ(result.flags, 1 | 4);
    EXPECT_TRUE(result.rtf.contains(" Liberation Serif;"));
    EXPECT_FALSE(result.rtf.contains("Wingdings"));
    EXPECT_FALSE(result.rtf.contains("ulwave"));
    QTextDocument back;
    RtfReader::read(result.rtf, back);
    EXPECT_EQ(back.toPlainText(), "abc");

    // a name with letters beyond ASCII is one name: the entries after it stay whole
    EXPECT_FALSE(CleanupRtf(fonts,
        "{\\rtf1{\\fonttbl{\\f0 Tr\\'e9buchet MS;}{\\f1 Times New Roman;}}\\f0 a\\f1 b\\par}",
        result));
    EXPECT_EQ(result.flags, 1);
    EXPECT_EQ(result.rtf.count('{'), result.rtf.count('}'));
    RtfReader::read(result.rtf, back);
    EXPECT_EQ(back.toPlainText(), "ab");
    QTextBlock::iterator run = back.firstBlock().begin();
    // The unknown name falls back to Arial while the second run still gets its own substitute, so
    // the font numbers have not shifted.
    EXPECT_EQ(run.fragment().charFormat().fontFamilies().toStringList().value(0), "Arial");
    ++run;
    ASSERT_FALSE(run.atEnd());
    EXPECT_EQ(
        run.fragment().charFormat().fontFamilies().toStringList().value(0), "Liberation Serif");

    EXPECT_FALSE(
        CleanupRtf(fonts, "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\pard\\li-400 x\\par}", result));
    // A negative left indent is reported by a flag of its own.
    EXPECT_EQ(result.flags, 8);

    // The comment in the info group marks the text as coming from StarWriter, and such a text is
    // reduced to its characters.
    const QByteArray star = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\info{\\comment "
                            "StarWriter}}\\f0 Gr\\'fc\\'dfe\\par zweite\\par}";
    EXPECT_FALSE(CleanupRtf(fonts, star, result));
    EXPECT_EQ(result.flags, 2);
    EXPECT_TRUE(result.rtf.isEmpty()) << "plain text is never handed out as RTF";
    // Paragraphs are joined with CR LF, and the final \\par adds no break.
    EXPECT_EQ(result.plainText, QString::fromUtf8("Grüße\r\nzweite"));
    // Unlike CleanupRtf, this returns RTF even for such a text, with both paragraphs kept.
    const QByteArray asRtf = CleanupRtfText(star, fonts);
    RtfReader::read(asRtf, back);
    EXPECT_EQ(back.toPlainText(), QString::fromUtf8("Grüße\nzweite"));

    // Fails only if the call returns true and sets flags at once; whether a link counts as a
    // change is left open. What matters follows: the text of the link stays and its target goes.
    EXPECT_FALSE(CleanupRtf(fonts,
                     "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0 {\\field{\\*\\fldinst{HYPERLINK "
                     "\"http://x.example/\"}}"
                     "{\\fldrslt{\\ul Link}}}\\par}",
                     result)
        && result.flags != 0);
    RtfReader::read(result.rtf, back);
    EXPECT_EQ(back.toPlainText(), "Link");
    EXPECT_FALSE(back.firstBlock().begin().fragment().charFormat().isAnchor());
}

TEST(RtfLayout, FontHasGlyphsAsksOnlyThatFont)
{
    // With no characters to look for the answer is true, even for a font that does not exist.
    EXPECT_TRUE(FontHasGlyphs("", "Liberation Sans"));
    EXPECT_TRUE(FontHasGlyphs("", "No Such Font"));
    // CR, LF and tab are not drawn and must not count as missing.
    EXPECT_TRUE(FontHasGlyphs(QString::fromUtf8("Grüße €\r\n\tŁódź"), "Liberation Sans"));
    EXPECT_TRUE(FontHasGlyphs(QString::fromUtf8("Grüße"), "Arial")); // metric-compatible face
    // Qt may draw such text with a fallback font, but the answer has to be about the named one.
    EXPECT_FALSE(FontHasGlyphs(QString::fromUtf8("中文"), "Liberation Sans"));
    // One missing character is enough, though a and b exist. The emoji takes two QChars, a
    // surrogate pair standing for one character.
    EXPECT_FALSE(FontHasGlyphs(QString::fromUtf8("ab😀"), "Liberation Serif"));
}

TEST(RtfLayout, PlainTextToRtfAndInsertingAtTheSelection)
{
    QByteArray rtf;
    // Braces and the backslash are RTF syntax and must be escaped to survive the round trip. The
    // other arguments ask for right-to-left, centred (1), and italic with strike-out (2 | 8).
    PlainTextToRtf(QString::fromUtf8("Größe {1}\\2\r\nעברית"), "Courier New", 14, rtf, true, 1,
        QColor(Qt::blue), 2 | 8);
    QTextDocument back;
    RtfReader::read(rtf, back);
    EXPECT_EQ(back.toPlainText(), QString::fromUtf8("Größe {1}\\2\nעברית"));
    const QTextCharFormat f = back.firstBlock().begin().fragment().charFormat();
    EXPECT_TRUE(f.fontItalic());
    EXPECT_TRUE(f.fontStrikeOut());
    EXPECT_EQ(f.fontPointSize(), 14);
    EXPECT_EQ(
        back.firstBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(back.firstBlock().blockFormat().layoutDirection(), Qt::RightToLeft);

    QTextEdit editor;
    editor.setPlainText("Anfang MITTE Ende");
    QTextCursor cursor = editor.textCursor();
    // "Anfang" and its blank fill positions 0 to 6, so 7 to 12 selects MITTE.
    cursor.setPosition(7);
    cursor.setPosition(12, QTextCursor::KeepAnchor);
    editor.setTextCursor(cursor);
    // The last \\par of the inserted text must not split the line, so Ende stays on the line of
    // zweite.
    InsertRtfAtSelection(
        editor, "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0 neue {\\b fette}\\par zweite\\par}");
    EXPECT_EQ(editor.toPlainText(), "Anfang neue fette\nzweite Ende");
    // find returns the word as a selection, and charFormat describes the character before the
    // cursor, here the last one of "fette".
    cursor = editor.document()->find("fette");
    EXPECT_EQ(cursor.charFormat().fontWeight(), QFont::Bold);

    cursor = editor.document()->find("Ende");
    editor.setTextCursor(cursor);
    InsertTextAtSelection(editor, QString::fromUtf8("Schluss\r\nmit Zeile"));
    EXPECT_EQ(editor.toPlainText(), "Anfang neue fette\nzweite Schluss\nmit Zeile");
}

TEST(RtfLayout, ClipboardCarriesRtf)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QByteArray rtf = "{\\rtf1 Hallo\\par}";
    CopyRtfToClipboard(rtf);
    ASSERT_TRUE(clipboard->mimeData());
    EXPECT_TRUE(clipboard->mimeData()->hasFormat("text/rtf"));
    EXPECT_TRUE(ClipboardHasRtf());
    EXPECT_EQ(PasteRtfFromClipboard(), rtf) << "no trailing zero";

    for (const char* format : {"application/rtf", "text/richtext"}) {
        auto* mime = new QMimeData;
        // The data gets a trailing zero byte here, which pasting has to remove.
        mime->setData(format, rtf + QByteArray(1, '\0'));
        // The clipboard takes ownership of mime, so it is not deleted here.
        clipboard->setMimeData(mime);
        EXPECT_TRUE(ClipboardHasRtf()) << format;
        EXPECT_EQ(PasteRtfFromClipboard(), rtf) << format;
    }

    clipboard->setText("plain");
    EXPECT_FALSE(ClipboardHasRtf());
    EXPECT_TRUE(PasteRtfFromClipboard().isEmpty());
}

TEST(RtfLayout, RecordsTakeTheReferenceResolution)
{
    EXPECT_EQ(TZTRtfData{}.referenceResolution, 300);
    SetRtfReferenceResolution(600);
    EXPECT_EQ(TZTRtfData{}.referenceResolution, 600);
    // Zero brings back the default of 300, which also undoes the change for later tests.
    SetRtfReferenceResolution(0);
    EXPECT_EQ(RtfReferenceResolution(), 300);
}

TEST(RtfLayout, TheSampleEditionsFontsExistHere)
{
    QFile file(albumen::test::sourceDir() + "/data/edition/data/license.ini");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QStringList fonts;
    bool inFonts = false;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromLatin1(raw).trimmed();
        // A section line switches collecting on or off. An entry such as 1=Times New
        // Roman;Liberation Serif yields the part between the equals sign and the first semicolon,
        // Times New Roman.
        if (line.startsWith('['))
            inFonts = line.compare("[fonts]", Qt::CaseInsensitive) == 0;
        else if (inFonts && !line.isEmpty() && line.at(0).isDigit())
            fonts << line.section('=', 1).section(';', 0, 0);
    }
    // With an empty list the loop below would pass without checking anything.
    ASSERT_FALSE(fonts.isEmpty());
    // the Windows faces are drawn with their metric-compatible twins
    const QHash<QString, QString> twins = {{"Arial", "Liberation Sans"},
        {"Times New Roman", "Liberation Serif"}, {"Courier New", "Liberation Mono"}};
    for (const QString& font : fonts) {
        // QFontInfo names the font Qt really uses after substitution. A font without a twin has to
        // be found under its own name.
        const QString drawnWith = QFontInfo(QFont(font)).family();
        EXPECT_EQ(drawnWith, twins.value(font, font)) << font.toStdString();
        EXPECT_TRUE(FontHasGlyphs(QString::fromUtf8("Größe Łódź €"), font)) << font.toStdString();
    }
}

// Whatever the fonts of a foreign file are called, cleaning it changes fonts and
// formatting only: the text reads back the same and the groups stay whole.
TEST(RtfLayout, CleaningRealFilesKeepsTheirText)
{
    ALBUMEN_REQUIRE_FIXTURES("rtf");
    const QStringList fonts = {"Arial;", "Times New Roman;Liberation Serif", "Courier New;"};
    QTextDocument original;
    QTextDocument cleaned;
    int checked = 0;
    for (const QString& name :
        QDir(fixtureDir).entryList({QStringLiteral("*.rtf")}, QDir::Files, QDir::Name)) {
        SCOPED_TRACE(name.toStdString());
        QFile file(fixtureDir + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray rtf = file.readAll();
        TRtfCleanup result;
        CleanupRtf(fonts, rtf, result);
        // Such a file is reduced to plain text and leaves rtf empty, so there is nothing to
        // compare here.
        if (result.flags & TZTRtfParser::StarWriter)
            continue;
        int depth = 0;
        // True if the character before was a backslash that was not itself escaped. After one
        // backslash a brace is text and is not counted; after two it opens or closes a group.
        bool escaped = false;
        for (const char c : result.rtf) {
            if (!escaped && c == '{')
                ++depth;
            else if (!escaped && c == '}')
                --depth;
            escaped = !escaped && c == '\\';
            // Checked at each character, because a group closed too early could be balanced again
            // by the end.
            ASSERT_GE(depth, 0);
        }
        EXPECT_EQ(depth, 0);
        RtfReader::read(rtf, original);
        RtfReader::read(result.rtf, cleaned);
        EXPECT_EQ(cleaned.toPlainText(), original.toPlainText());
        ++checked;
    }
    // If there were no files or all were skipped, nothing would have been compared.
    EXPECT_GT(checked, 0);
}
