/*
 * Feeds small RTF strings to RtfReader and checks the resulting document, largely through the
 * strings of plainTextOf, describeParagraph and describeCharacters. Damaged and unusual input is
 * checked by its text alone, while other tests look at the formatting too. The round-trip tests
 * write the document with RtfWriter, read the result into a second document and compare the two.
 * Further tests insert at a cursor's selection or read several texts into one document, where
 * settings of the earlier text could carry over.
 */
#include "RichTextTestSupport.h"

#include "platform/richtext/RtfReader.h"
#include "platform/richtext/RtfWriter.h"

#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace albumen;
using namespace albumen::test;

namespace {

QString readText(const QByteArray& rtf)
{
    QTextDocument document;
    RtfReader::read(rtf, document);
    return plainTextOf(document);
}

} // namespace

TEST(RtfReader, ReadsTheTextOfDamagedAndUnusualInput)
{
    struct Case {
        const char* name;
        QByteArray rtf;
        // As plainTextOf gives it, so a paragraph the input leaves open ends in a line end too.
        QString text;
    };
    const Case cases[] = {
        {"truncated inside a group", "{\\rtf1{\\b bold", "bold\n"},
        {"truncated inside a control word", "{\\rtf1 abc\\pa", "abc\n"},
        {"truncated inside a hexadecimal escape", "{\\rtf1 abc\\'e", "abc\n"},
        {"lone backslash at the end", "{\\rtf1 abc\\", "abc\n"},
        {"stray closing braces", "{\\rtf1 a}}} b\\par}", "a b\n"},
        {"overflowing parameters are clamped",
            "{\\rtf1\\fs99999999999999999999 a\\li-99999999999 b\\par}", "ab\n"},
        {"binary data skipped as raw bytes", "{\\rtf1 a{\\pict\\bin4 }{\\}b}c\\par}", "ac\n"},
        {"binary data outside a picture is no text", "{\\rtf1 a\\bin3 xyzb\\par}", "ab\n"},
        {"binary length beyond the input", "{\\rtf1 a\\bin999 xyz", "a\n"},
        {"font number missing from the table",
            "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f7\\'e4\\f0 x\\par}", "äx\n"},
        {"font table without groups",
            "{\\rtf1{\\fonttbl\\f0\\fnil Arial;\\f1\\fcharset204 Arial;}\\f1\\'c4\\par}", "Д\n"},
        {"unicode skip count scoped to a group", "{\\rtf1\\uc1{\\uc2\\u8364 ab}\\u8364 cd\\par}",
            "€€d\n"},
        {"unicode skip drops a control word", "{\\rtf1\\u8364\\'80\\u8364\\emdash x\\par}",
            "€€x\n"},
        {"surrogate pairs", "{\\rtf1\\u-10179?\\u-8704?\\par}", QString::fromUtf8("😀\n")},
        {"negative and large unicode values", "{\\rtf1\\u-248?\\u65288?\\par}",
            QString::fromUtf8("（（\n")},
        {"double-byte code page",
            "{\\rtf1{\\fonttbl{\\f0\\fcharset134 SimSun;}}\\f0\\'d6\\'d0\\'ce\\'c4\\par}",
            QString::fromUtf8("中文\n")},
        {"document code page", "{\\rtf1\\ansi\\ansicpg1251 \\'c4\\'e0\\par}",
            QString::fromUtf8("Да\n")},
        {"unknown code pages read as Windows-1252",
            "{\\rtf1\\ansi\\ansicpg125{\\fonttbl{\\f0\\cpg99999 X;}}\\'e4\\f0\\'e4\\par}",
            QString::fromUtf8("ää\n")},
        {"bullets of the rich edit control",
            "{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1\\fnil\\fcharset2 Symbol;}}"
            "{\\pntext\\f1\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0{\\pntxtb\\'b7}}\\fi-"
            "360\\li720\\f0 item\\par}",
            QString::fromUtf8("•\titem\n")},
        {"mac code page", "{\\rtf1\\mac \\'8a\\par}", QString::fromUtf8("ä\n")},
        {"unknown starred destination", "{\\rtf1 a{\\*\\unknown hidden{\\b x}}b\\par}", "ab\n"},
        {"known destinations skipped",
            "{\\rtf1{\\info{\\title T}}{\\stylesheet{\\s0 Normal;}}{\\header H}a\\par}", "a\n"},
        {"hidden text", "{\\rtf1 a{\\v hidden}b\\v c\\v0 d\\par}", "abd\n"},
        {"backslash line end is a paragraph", "{\\rtf1 a\\\r\nb}", "a\nb\n"},
        {"raw line ends are no text", "{\\rtf1 a\r\nb\\par}", "ab\n"},
        {"special characters", "{\\rtf1\\ldblquote a\\rdblquote\\~\\endash\\-\\_\\bullet\\par}",
            QString::fromUtf8("“a”\u00a0–\u00ad\u2011•\n")},
        {"table cells", "{\\rtf1\\trowd a\\cell b\\cell\\row c\\par}", "a\tb\t\nc\n"},
        {"groups nested beyond reason",
            "{\\rtf1 " + QByteArray(200000, '{') + "\\b deep" + QByteArray(200000, '}')
                + " flat\\par}",
            "deep flat\n"},
        {"not RTF at all", "plain \xe4 text", QString::fromUtf8("plain ä text\n")},
        {"nothing", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readText(c.rtf), c.text);
    }
}

TEST(RtfReader, KeepsFormattingOfGroupsAndParagraphs)
{
    QTextDocument document;
    // Font sizes are half points, so \fs28 is 14 pt. The empty first entry of the colour table is
    // number 0, which makes \cf1 red. \pard resets the paragraph but not the characters, so e
    // still has the size and the double underline of d.
    RtfReader::read("{\\rtf1{\\fonttbl{\\f0 Arial CE;}{\\f1 Times New "
                    "Roman;}}{\\colortbl;\\red255\\green0\\blue0;}"
                    "\\pard\\qc\\li567\\sb120\\f0\\fs28 a{\\b\\cf1 b{\\i c}}\\uldb d\\par"
                    "\\pard\\rtlpar\\qr\\f1 e\\par}",
        document);
    ASSERT_EQ(document.blockCount(), 2);
    const QTextBlock first = document.firstBlock();
    EXPECT_EQ(describeParagraph(first), "align=center left_twips=567 space_before_twips=120");
    const QStringList chars = describeCharacters(first);
    ASSERT_EQ(chars.size(), 4);
    // Arial CE is read as Arial: the script suffix is not kept in the family.
    EXPECT_EQ(chars[0], "font=Arial size=14");
    EXPECT_EQ(chars[1], "font=Arial size=14 bold color=#ff0000");
    EXPECT_EQ(chars[2], "font=Arial size=14 bold italic color=#ff0000");
    EXPECT_EQ(chars[3], "font=Arial size=14 underline=double");
    EXPECT_EQ(describeParagraph(first.next()), "align=right rtl");
    EXPECT_EQ(
        describeCharacters(first.next()).value(0), "font=Times New Roman size=14 underline=double");
}

TEST(RtfReader, ListNumbersDoNotTakeTheParagraphFormat)
{
    // The number or bullet group comes first in the paragraph and often holds \pard and
    // \plain of its own; the paragraph keeps its indents and spacing, and the next one
    // gets nothing of them.
    struct Case {
        const char* name;
        QByteArray rtf;
    };
    // In the third case the indents come after the number group, so they must reach a paragraph
    // that already has text.
    const Case cases[] = {
        {"word processors",
            "\\pard\\fi-360\\li720\\sa200{\\listtext\\pard\\plain 1.\\tab}First\\par"
            "\\pard Next\\par"},
        {"word processors, the list text in a nested group",
            "\\pard\\fi-360\\li720\\sa200{\\listtext\\pard\\plain{\\f1 1.}\\tab}First\\par"
            "\\pard Next\\par"},
        {"the rich edit control",
            "\\pard{\\pntext\\f1 1.\\tab}{\\*\\pn\\pnlvlbody\\pndec}"
            "\\fi-360\\li720\\sa200 First\\par\\pard Next\\par"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument document;
        RtfReader::read(
            "{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1 Times New Roman;}}\\f0\\fs24 " + c.rtf + "}",
            document);
        ASSERT_EQ(document.blockCount(), 2);
        EXPECT_EQ(plainTextOf(document), "1.\tFirst\nNext\n");
        EXPECT_EQ(describeParagraph(document.firstBlock()),
            "align=left left_twips=720 first_line_twips=-360 space_after_twips=200");
        EXPECT_EQ(describeParagraph(document.lastBlock()), "align=left");
        // Index 3 is the F of First, after 1, the point and the tab.
        EXPECT_EQ(describeCharacters(document.firstBlock()).value(3), "font=Arial size=12")
            << "the \\plain of the number stays in its group";
    }
}

TEST(RtfReader, LeftAndRightAreThePagesEdgesInEitherDirection)
{
    struct Case {
        QByteArray rtf;
        QString reading;
    };
    const Case cases[] = {
        {"\\pard\\rtlpar\\qr", "align=right rtl"},
        {"\\pard\\rtlpar\\ql", "align=left rtl"},
        {"\\pard\\ltrpar\\qr", "align=right"},
        {"\\pard\\rtlpar\\qc", "align=center rtl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rtf.constData());
        QTextDocument document;
        RtfReader::read("{\\rtf1 " + c.rtf + " \\u1513?\\u1500?\\par}", document);
        EXPECT_EQ(describeParagraph(document.firstBlock()), c.reading);
        const QByteArray written = RtfWriter::write(document);
        // The text from the last backslash is the alignment word, \qr in the first case; the
        // writer must give it back unchanged.
        EXPECT_TRUE(written.contains(c.rtf.mid(c.rtf.lastIndexOf('\\')))) << written.constData();
    }

    // Alignments made in Qt's own terms: without AlignAbsolute, left is the start.
    struct Made {
        Qt::Alignment alignment;
        const char* word;
    };
    // In right-to-left text the start is the right edge, so a plain AlignLeft is written as \qr
    // and a plain AlignRight as \ql. With AlignAbsolute the words follow the names.
    for (const Made& m : {Made{Qt::AlignLeft, "\\qr"}, Made{Qt::AlignRight, "\\ql"},
             Made{Qt::AlignRight | Qt::AlignAbsolute, "\\qr"},
             Made{Qt::AlignLeft | Qt::AlignAbsolute, "\\ql"}}) {
        QTextDocument document;
        QTextCursor cursor(&document);
        QTextBlockFormat f;
        f.setLayoutDirection(Qt::RightToLeft);
        f.setAlignment(m.alignment);
        cursor.setBlockFormat(f);
        cursor.insertText(QString::fromUtf8("שלום"));
        const QByteArray written = RtfWriter::write(document);
        EXPECT_TRUE(written.contains(QByteArray("\\rtlpar") + m.word)) << written.constData();
    }
}

TEST(RtfReader, SymbolFontBulletsGetATextFont)
{
    // The rich edit control writes its bullets as \'b7 in "Symbol"; as U+2022 they need
    // a font that has that character, the text's own.
    QTextDocument document;
    RtfReader::read("{\\rtf1\\deff0{\\fonttbl{\\f0 Times New Roman;}{\\f1\\fcharset2 Symbol;}}"
                    "{\\pntext\\f1\\'b7\\tab}\\fi-360\\li720\\f0 item {\\f1 a\\'b7b}\\par}",
        document);
    EXPECT_EQ(plainTextOf(document), QString::fromUtf8("•\titem a•b\n"));
    const QStringList chars = describeCharacters(document.firstBlock());
    // The bullet is at 0, the tab at 1, item at 2 to 5, a space at 6, then a, the second bullet
    // and b at 7 to 9.
    ASSERT_EQ(chars.size(), 10);
    EXPECT_EQ(chars[0], "font=Times New Roman size=12");
    EXPECT_EQ(chars[1], "font=Symbol size=12") << "the tab keeps its font";
    EXPECT_EQ(chars[7], "font=Symbol size=12");
    EXPECT_EQ(chars[8], "font=Times New Roman size=12");
    EXPECT_EQ(chars[9], "font=Symbol size=12");
}

TEST(RtfReader, RaisedLoweredAndLanguageRoundTrip)
{
    QTextDocument first;
    RtfReader::read("{\\rtf1 a{\\up12 b}{\\dn c}{\\up0 d}\\par\\pard\\tqdec\\tx2000\\lang1031 "
                    "x\\tab 1,5\\par}",
        first);
    const auto raiseOf = [](const QTextDocument& d, int at) {
        // charFormat describes the character before the cursor, so the character at index at is
        // asked for from at + 1. The cast is needed because QTextCursor takes a non-const
        // document; nothing is changed through it.
        QTextCursor cursor(const_cast<QTextDocument*>(&d));
        cursor.setPosition(at + 1);
        return cursor.charFormat().intProperty(RichTextFormat::RaiseProperty);
    };
    // The property counts half points, positive for raised; \dn without a number means 6, hence -6
    // for c.
    EXPECT_EQ(raiseOf(first, 0), 0);
    EXPECT_EQ(raiseOf(first, 1), 12);
    EXPECT_EQ(raiseOf(first, 2), -6);
    EXPECT_EQ(raiseOf(first, 3), 0);
    // The comma comes from the language, which \lang sets only after \tqdec has defined the stop.
    EXPECT_EQ(first.lastBlock().blockFormat().tabPositions().value(0).delimiter, QChar(u','));

    const QByteArray written = RtfWriter::write(first);
    QTextDocument second;
    RtfReader::read(written, second);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(raiseOf(second, i), raiseOf(first, i)) << i;
    EXPECT_EQ(second.lastBlock().blockFormat().tabPositions().value(0).delimiter, QChar(u','));
    EXPECT_EQ(RtfWriter::write(second), written);
}

TEST(RtfReader, WriterGivesComplexScriptRunsTheirSize)
{
    // Other readers size Hebrew, Arabic and other complex-script characters by the
    // associated words after \rtlch, the rest by those after \ltrch.
    QTextDocument document;
    QTextCursor cursor(&document);
    QTextCharFormat format;
    format.setFontFamilies({QStringLiteral("Arial")});
    format.setFontPointSize(20);
    format.setFontWeight(QFont::Bold);
    format.setFontItalic(true);
    cursor.insertText(QString::fromUtf8("שלום abc"), format);
    const QString written = QString::fromLatin1(RtfWriter::write(document));
    // 20 pt are 40 half points, and size, bold and italic must appear twice: as \afs40\ab\ai after
    // \rtlch and as \fs40\b\i after \ltrch. The \1 requires the same font number on both sides.
    static const QRegularExpression run(
        QStringLiteral(R"(\\rtlch\\af(\d+)\\afs40\\ab\\ai\\ltrch\\f\1\\fs40\\b\\i)"));
    EXPECT_TRUE(run.match(written).hasMatch()) << written.toStdString();
}

TEST(RtfReader, InsertsAtTheSelection)
{
    QTextDocument document;
    QTextCursor cursor(&document);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    cursor.setBlockFormat(centred);
    cursor.insertText("one TWO three");
    // Selects TWO, the characters 4 to 6, for the insertion to replace.
    cursor.setPosition(4);
    cursor.setPosition(7, QTextCursor::KeepAnchor);
    RtfReader::insert("{\\rtf1\\pard\\qr x\\par\\pard\\qj y\\par}", cursor);
    // x joins the first paragraph and y begins the second, which the old rest, three, continues.
    // The last \par thus adds no paragraph break between y and the rest.
    EXPECT_EQ(plainTextOf(document), "one x\ny three\n");
    // The \qr of x is dropped here, whereas \qj reaches the last paragraph together with y.
    EXPECT_EQ(describeParagraph(document.firstBlock()), "align=center")
        << "the first paragraph keeps its block";
    EXPECT_EQ(describeParagraph(document.lastBlock()), "align=justify");

    cursor.setPosition(0);
    RtfReader::insert("{\\rtf1 {\\b bold }", cursor);
    EXPECT_EQ(plainTextOf(document), "bold one x\ny three\n");
    EXPECT_EQ(describeCharacters(document.firstBlock()).value(0).contains("bold"), true);
}

TEST(RtfReader, WriterRoundTripsEveryFormat)
{
    // The first paragraph carries the tabs, spacing, colours and character styles; a link,
    // right-to-left text with Unicode escapes and an empty paragraph follow. \sl360 with \slmult1
    // is 360 / 240 = 150 %, while with \slmult0 a negative \sl is an exact height and a positive
    // one a least height. Within the link \{ and \} stand for plain braces.
    const QByteArray rtf
        = "{\\rtf1\\ansi\\deff0\\deftab567{\\fonttbl{\\f0 Arial;}{\\f1 Courier New;}}"
          "{\\colortbl;\\red0\\green128\\blue0;\\red255\\green255\\blue0;"
          "\\red204\\green229\\blue255;}"
          "\\pard\\qj\\li720\\ri360\\fi-"
          "360\\sb240\\sa120\\sl360\\slmult1\\tqc\\tx2000\\tldot\\tqr\\tx4000\\tqdec\\tx5000\\cbpat"
          "3"
          "\\f0\\fs22 plain\\tab{\\b b}{\\i i}{\\ul u}{\\uld d}{\\ulw w}{\\ulwave v}{\\strike "
          "s}{\\cf1 c}"
          "{\\highlight2 h}{\\super sup}{\\sub sub}{\\scaps sc}{\\caps ac}{\\f1\\fs17 mono}\\line "
          "x\\par"
          "\\pard\\sl-300\\slmult0 {\\field{\\*\\fldinst{HYPERLINK "
          "\"https://example.com/?a=1&b=\\{2\\}\"}}"
          "{\\fldrslt{\\ul link}}}\\par"
          "\\pard\\sl300\\slmult0\\rtlpar \\u1513?\\u1500?\\u1493?\\u1501? "
          "\\'e4\\u8364?\\u-10179?\\u-8704?\\par"
          "\\pard\\par}";
    QTextDocument first;
    RtfReader::read(rtf, first);
    const QByteArray written = RtfWriter::write(first);
    QTextDocument second;
    RtfReader::read(written, second);
    // Checked first because the loop below walks both documents in step and tests just a for its
    // end: equal texts mean equally many paragraphs, so b is valid as long as a is.
    ASSERT_EQ(plainTextOf(second), plainTextOf(first));
    ASSERT_EQ(first.blockCount(), 4);
    EXPECT_EQ(
        first.defaultTextOption().tabStopDistance(), second.defaultTextOption().tabStopDistance());
    for (QTextBlock a = first.firstBlock(), b = second.firstBlock(); a.isValid();
         a = a.next(), b = b.next()) {
        EXPECT_EQ(describeParagraph(b), describeParagraph(a));
        EXPECT_EQ(describeCharacters(b), describeCharacters(a));
        // Tab leaders are not part of describeParagraph, so they are compared on their own.
        EXPECT_EQ(b.blockFormat().property(RichTextFormat::TabLeadersProperty),
            a.blockFormat().property(RichTextFormat::TabLeadersProperty));
    }
    // Two equal readings could both be wrong, so the first is also held against known values.
    EXPECT_EQ(describeParagraph(first.firstBlock()),
        "align=justify left_twips=720 right_twips=360 first_line_twips=-360 space_before_twips=240 "
        "space_after_twips=120 line_spacing=150% tabs=center@2000,right@4000,char@5000 "
        "background=#cce5ff");
    EXPECT_TRUE(describeCharacters(first.firstBlock().next())
                    .value(0)
                    .contains("link=https://example.com/?a=1&b={2}"));
    // \line gives U+2028 inside the paragraph, and the last \par an empty paragraph, hence the two
    // line ends at the end.
    EXPECT_EQ(plainTextOf(first),
        QString::fromUtf8("plain\tbiudwvschsupsubscacmono\u2028x\nlink\nשלום ä€😀\n\n"));

    // An empty document must read back as empty, not as one line end.
    QTextDocument empty;
    EXPECT_EQ(readText(RtfWriter::write(empty)), "");
}

TEST(RtfReader, DefaultTabStopsAreHalfAnInchUnlessTheTextSaysOtherwise)
{
    QTextDocument document;
    RtfReader::read("{\\rtf1\\deftab567 a\\tab b\\par}", document);
    // The distance is held in document units; twipsText turns it back into the twips of \deftab.
    EXPECT_EQ(twipsText(document.defaultTextOption().tabStopDistance()), "567");
    // the same document, as the shared editor is used: the next text has stops of its own
    RtfReader::read("{\\rtf1 a\\tab b\\par}", document);
    EXPECT_EQ(twipsText(document.defaultTextOption().tabStopDistance()), "720");
    EXPECT_TRUE(RtfWriter::write(document).contains("\\deftab720"));
    // Sets 567 again, so that the plain text after it has something to reset; input that is not
    // RTF must restore 720 too.
    RtfReader::read("{\\rtf1\\deftab567 a\\par}", document);
    RtfReader::read("not RTF\ta", document);
    EXPECT_EQ(twipsText(document.defaultTextOption().tabStopDistance()), "720");
}
