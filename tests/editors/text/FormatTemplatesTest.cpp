#include "editors/text/FormatTemplates.h"
#include "editors/text/TextEditorGeometry.h"
#include "editors/text/TfrmFormatTemplatesEdit.h"
#include "editors/text/TfrmTextEditor.h"
#include "foundation/settings/IniRoutines.h"
#include "foundation/settings/UserIni.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QTreeWidget>

#include <cstdlib>

#include "TextEditorFixture.h"

namespace albumen::test {
namespace {

TEST(TextEditorGeometry, PageWidthFitsTheBoxIntoTheRoom)
{
    struct Case {
        double millimetres;
        int clientWidth;
        int scale;
        int rectRight;
        int zoom;
    };
    // 96 dpi: 100 mm are 378 px; room = client - 10 - 16
    const Case cases[] = {
        {100, 600, 100, 378 + 7, 0}, // narrower: 100 %, a rectangle exactly as wide as the box
        {100, 404, 100, 378 + 7, 0}, // room 378: still fits
        {100, 403, 99, 374 + 7, 63}, // one pixel short: trunc(377/378*100) = 99
        {300, 500, 41, 464 + 7, 26}, // 1134 px into 474
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.millimetres * 1000 + c.clientWidth);
        const TPageWidthView view = PageWidthView(c.millimetres, 96, QSize(c.clientWidth, 300), 10);
        EXPECT_EQ(view.scale, c.scale);
        EXPECT_EQ(view.formatRect.left(), 7);
        EXPECT_EQ(view.formatRect.right(), c.rectRight);
        EXPECT_EQ(view.zoomNumerator, c.zoom);
    }
    EXPECT_EQ(RulerUnitsFromMeasure(0), 0);
    EXPECT_EQ(RulerUnitsFromMeasure(1), 1);
    EXPECT_EQ(RulerUnitsFromMeasure(2), 2);
    EXPECT_EQ(RulerUnitsFromMeasure(5), -1); // left as it is
}

TEST(TextEditorGeometry, WindowStaysOnTheScreenForAWideSpine)
{
    // a 300-mm spine on a 1024-px screen: no negative side panel, no window past the edge
    const TEditorWindowSize spine = EditorWindowSize(300, 96, 600, 5, QSize(1024, 738));
    EXPECT_GE(spine.side, 0);
    EXPECT_LE(spine.window.width(), 1024);
    EXPECT_LE(spine.window.height(), 738);
    // a small box: the tool bar decides the width and the side panel gets its 240 px
    const TEditorWindowSize small = EditorWindowSize(50, 96, 600, 5, QSize(1920, 1040));
    EXPECT_EQ(small.total, 664);
    EXPECT_EQ(small.side, 240);
    EXPECT_EQ(small.window, QSize(904, 602));
}

TEST(FormatTemplateCodec, ReadsWithDefaultsAndWritesNoColourAsEmpty)
{
    const TFormatTemplate full
        = ParseFormatTemplate(QStringLiteral("1;Title;Liberation Sans;24;5;#FF0000;1"));
    EXPECT_TRUE(full.flag);
    EXPECT_EQ(full.name, QStringLiteral("Title"));
    EXPECT_EQ(full.font, QStringLiteral("Liberation Sans"));
    EXPECT_EQ(full.size, 24);
    EXPECT_EQ(full.style, 5);
    EXPECT_EQ(full.color, TColor(0x0000FF)); // red in the low byte
    EXPECT_EQ(full.alignment, 1);
    EXPECT_EQ(FormatTemplateText(full), QStringLiteral("1;Title;Liberation Sans;24;5;#FF0000;1"));

    const TFormatTemplate empty = ParseFormatTemplate(QString());
    EXPECT_FALSE(empty.flag);
    EXPECT_EQ(empty.size, 12);
    EXPECT_EQ(empty.style, 0);
    EXPECT_EQ(empty.color, kTemplateNoColor);
    EXPECT_EQ(empty.alignment, 0);

    struct Case {
        const char* item;
        int size;
        int alignment;
    };
    const Case cases[] = {{"0;a;f;abc;0;;3", 12, 3}, {"0;a;f;9;0;;7", 9, 0},
        {"0;a;f;9;0;;-1", 9, 0}, {"0;a;f;9;0;;x", 9, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        const TFormatTemplate t = ParseFormatTemplate(QString::fromLatin1(c.item));
        EXPECT_EQ(t.size, c.size);
        EXPECT_EQ(t.alignment, c.alignment);
    }
    // "no colour" stays no colour, justified stays justified
    const QString noColour
        = FormatTemplateText(ParseFormatTemplate(QStringLiteral("0;Q;DejaVu Serif;14;2;;3")));
    EXPECT_EQ(noColour, QStringLiteral("0;Q;DejaVu Serif;14;2;;3"));
}

TEST(FormatTemplateCodec, AlignmentTablesAndFontSizes)
{
    for (int code = 0; code <= 3; ++code)
        EXPECT_EQ(ParagraphToAlignmentCode(AlignmentCodeToParagraph(code)), code);
    EXPECT_EQ(AlignmentCodeToParagraph(1), 2); // centre
    EXPECT_EQ(AlignmentCodeToParagraph(2), 1); // right
    EXPECT_EQ(SimpleAlignmentToParagraph(0, false), 0);
    EXPECT_EQ(SimpleAlignmentToParagraph(0, true), 1); // left shows as right
    EXPECT_EQ(SimpleAlignmentToParagraph(2, true), 0);
    EXPECT_EQ(SimpleAlignmentToParagraph(1, true), 2);

    const std::pair<const char*, int> sizes[]
        = {{"0", 1}, {"999", 256}, {"abc", 24}, {"", 24}, {"12", 12}, {"256", 256}};
    for (auto [text, size] : sizes)
        EXPECT_EQ(ParseFontSize(QString::fromLatin1(text)), size) << text;
}

TEST(FormatTemplateCodec, MatchingComparesTheFormatNotTheName)
{
    const QStringList items{QStringLiteral("0;Standard;DejaVu Sans;12;0;#000000;0"),
        QStringLiteral("0;Anything at all;Liberation Sans;24;5;#FF0000;1"),
        QStringLiteral("0;Greek;Ωmega Σans;10;0;#000000;0")};
    EXPECT_EQ(FindMatchingTemplate(items,
                  FormatMatchKey(
                      QStringLiteral("Liberation Sans"), QStringLiteral("24"), 5, 0x0000FF, 1)),
        1);
    EXPECT_EQ(FindMatchingTemplate(items,
                  FormatMatchKey(
                      QStringLiteral("Liberation Sans"), QStringLiteral("24"), 1, 0x0000FF, 1)),
        -1);
    // a face outside the 8-bit code page matches too
    EXPECT_EQ(FindMatchingTemplate(items,
                  FormatMatchKey(QStringLiteral("Ωmega Σans"), QStringLiteral("10"), 0, 0, 0)),
        2);
}

class FormatTemplateFile : public TextEditorFixture {};

TEST_F(FormatTemplateFile, AddWritesUnderTheFilesCount)
{
    ASSERT_TRUE(
        AppendFormatTemplateItem(QStringLiteral("0;New template;DejaVu Sans;10;0;#000000;0")));
    EXPECT_EQ(IniReadString(UserIniFileName(), "texteditor", "count"), QStringLiteral("4"));
    EXPECT_EQ(IniReadString(UserIniFileName(), "texteditor", "3"),
        QStringLiteral("0;New template;DejaVu Sans;10;0;#000000;0"));
    EXPECT_EQ(ReadFormatTemplateItems().size(), 4);
}

// Every row is as high as the 16-pixel pictures of its check mark, style and alignment
// cells need: rows sized by the text alone drew the marks half a row low, into the next.
TEST_F(FormatTemplateFile, RowsAreAsHighAsTheirPictures)
{
    TfrmFormatTemplatesEdit form;
    form.LoadFormatTemplates();
    form.show();
    QTreeWidget* tree = form.Tree();
    ASSERT_GT(tree->topLevelItemCount(), 1);
    for (int row = 0; row < tree->topLevelItemCount(); ++row)
        EXPECT_GE(tree->visualItemRect(tree->topLevelItem(row)).height(), 16 + 6) << "row " << row;
}

TEST_F(FormatTemplateFile, ListEditorKeepsFirstRowAndSurvivesASave)
{
    IniWriteString(UserIniFileName(), "texteditor", "splitter1", "1;180");
    IniWriteString(UserIniFileName(), "texteditor", "splitter2", "0;140");
    IniWriteString(UserIniFileName(), "texteditor", "3", "0;Justified;DejaVu Sans;11;0;#000000;3");
    IniWriteString(UserIniFileName(), "texteditor", "count", "4");
    TfrmFormatTemplatesEdit form;
    form.LoadFormatTemplates();
    ASSERT_EQ(form.Rows().size(), 4u);

    // first-row rules
    EXPECT_FALSE(FormatTemplateCellEditable(0, 1));
    EXPECT_TRUE(FormatTemplateCellEditable(0, 2));
    EXPECT_TRUE(FormatTemplateCellEditable(1, 1));
    EXPECT_FALSE(FormatTemplateCellEditable(1, 5));
    struct Case {
        int row;
        bool up, down, remove;
    };
    for (const Case c : {Case{0, false, false, false}, Case{1, false, true, true},
             Case{2, true, true, true}, Case{3, true, false, true}}) {
        const TFormatTemplateButtons b = FormatTemplateButtonStates(c.row, 4);
        EXPECT_EQ(b.up, c.up) << c.row;
        EXPECT_EQ(b.down, c.down) << c.row;
        EXPECT_EQ(b.remove, c.remove) << c.row;
    }
    form.SetFocusedRow(1);
    form.MoveUp(); // the second row never goes above the first
    EXPECT_EQ(form.Rows()[0].name, QStringLiteral("Standard"));
    form.SetFocusedRow(0);
    form.DeleteRow();
    EXPECT_EQ(form.Rows().size(), 4u);
    EXPECT_FALSE(form.EditCell(0, 1));
    EXPECT_EQ(CleanTemplateName(QStringLiteral("a;b")), QStringLiteral("ab"));

    form.SetFocusedRow(1);
    form.ToggleStyle(2); // italic on the heading: 5 -> 7
    form.SaveFormatTemplates();
    const QStringList items = ReadFormatTemplateItems();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[1], QStringLiteral("0;Heading;Liberation Sans;24;7;#FF0000;1"));
    EXPECT_EQ(
        items[2], QStringLiteral("1;Quote;DejaVu Serif;14;2;;2")); // still no colour, flag kept
    EXPECT_EQ(items[3], QStringLiteral("0;Justified;DejaVu Sans;11;0;#000000;3"));
    EXPECT_TRUE(IniReadString(UserIniFileName(), "texteditor", "splitter1").isEmpty());
    EXPECT_TRUE(IniReadString(UserIniFileName(), "texteditor", "splitter2").isEmpty());
}

// The settings as the edition seeds them: its format templates under their English names,
// and one the user named, "title", which is no name of the edition's.
class EditionFormatTemplates : public TextEditorFixture {
protected:
    void SetUp() override
    {
        TextEditorFixture::SetUp();
        RegisterVirtualPath("ini", sourceDir() + QStringLiteral("/data/edition/albumen.ini"));
        ASSERT_TRUE(QFile::remove(UserIniFileName()));
        ASSERT_TRUE(EnsureUserIni());
        seeded = ReadFormatTemplateItems();
        ASSERT_EQ(seeded.size(), 5);
        ASSERT_TRUE(AppendFormatTemplateItem(QStringLiteral("0;title;DejaVu Sans;11;0;#000000;0")));
        seeded = ReadFormatTemplateItems();
    }
    QStringList seeded;
};

TEST_F(EditionFormatTemplates, TheBoxAndTheListShowTheInterfaceLanguagesNames)
{
    struct Case {
        const char* language;
        QStringList names;
    };
    const Case cases[] = {
        {"English", {"Standard", "Title", "Caption", "Quote", "Highlight", "title"}},
        {"German", {"Standard", "Titel", "Bildunterschrift", "Zitat", "Hervorhebung", "title"}},
        {"Hebrew", {"רגיל", "כותרת", "כיתוב", "ציטוט", "הדגשה", "title"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        WriteUserIniValue(
            QStringLiteral("common"), QStringLiteral("language"), QString::fromLatin1(c.language));
        TfrmTextEditor editor;
        editor.LoadFormatTemplateList();
        QStringList inBox;
        for (int i = 0; i < editor.TemplateBox()->count(); ++i)
            inBox << editor.TemplateBox()->itemText(i);
        EXPECT_EQ(inBox, c.names);
        EXPECT_EQ(editor.TemplateBox()->currentText(), c.names.first());

        TfrmFormatTemplatesEdit list;
        list.LoadFormatTemplates();
        QStringList inList;
        for (int row = 0; row < list.Tree()->topLevelItemCount(); ++row)
            inList << list.Tree()->topLevelItem(row)->text(1);
        EXPECT_EQ(inList, c.names);
    }
    // only the display changed
    EXPECT_EQ(ReadFormatTemplateItems(), seeded);
}

TEST_F(EditionFormatTemplates, NamesLeftAsShownAreStoredAsTheyWere)
{
    WriteUserIniValue(
        QStringLiteral("common"), QStringLiteral("language"), QStringLiteral("German"));
    TfrmFormatTemplatesEdit list;
    list.LoadFormatTemplates();
    list.show();
    // The name cell opens on the name shown and is closed with Enter: once unchanged, once
    // renamed.
    const auto editName = [&list](int row, const QString& typed) {
        ASSERT_TRUE(list.EditCell(row, 1));
        auto* edit = list.Tree()->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        if (!typed.isNull()) {
            edit->selectAll();
            QTest::keyClicks(edit, typed);
        }
        QTest::keyClick(edit, Qt::Key_Return);
        QCoreApplication::processEvents();
        // the closed cell's editor goes, so that the next cell's is the one found
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    editName(1, QString());
    editName(2, QStringLiteral("Unter dem Foto"));
    editName(3, QStringLiteral("Zitat"));
    EXPECT_EQ(list.Tree()->topLevelItem(1)->text(1), QStringLiteral("Titel"));
    EXPECT_EQ(list.Tree()->topLevelItem(2)->text(1), QStringLiteral("Unter dem Foto"));
    list.SaveFormatTemplates();
    QStringList expected = seeded;
    expected[2].replace(QStringLiteral(";Caption;"), QStringLiteral(";Unter dem Foto;"));
    EXPECT_EQ(ReadFormatTemplateItems(), expected);

    // the names kept in English show in the next language; the user's own stays German
    WriteUserIniValue(
        QStringLiteral("common"), QStringLiteral("language"), QStringLiteral("Hebrew"));
    EXPECT_EQ(FormatTemplateCaption(QStringLiteral("Title")), QStringLiteral("כותרת"));
    EXPECT_EQ(
        FormatTemplateCaption(QStringLiteral("Unter dem Foto")), QStringLiteral("Unter dem Foto"));
}

// The columns of an image, from `from` towards `to`, whose pixels differ from the pixels of
// column `blank` somewhere between `top` and `bottom`: where something is drawn. -1: none.
int FirstDrawnColumn(const QImage& image, int from, int to, int blank, int top, int bottom)
{
    const int step = from <= to ? 1 : -1;
    for (int x = from; x != to + step; x += step)
        for (int y = top; y <= bottom; ++y) {
            const QRgb a = image.pixel(x, y), b = image.pixel(blank, y);
            if (std::abs(qGray(a) - qGray(b)) > 40 || std::abs(qRed(a) - qRed(b)) > 40
                || std::abs(qBlue(a) - qBlue(b)) > 40)
                return x;
        }
    return -1;
}

// The pictures of the alignment column stand under the header's picture, at the start of
// the column in the reading direction: right to left the wide last column drew them at its
// far end, some 130 px from their header.
TEST_F(EditionFormatTemplates, PicturesOfAColumnStandUnderItsHeader)
{
    for (const char* language : {"English", "Hebrew"}) {
        SCOPED_TRACE(language);
        // The window reads its language from the program's settings, the names from the user's.
        WriteUserIniValue(
            QStringLiteral("common"), QStringLiteral("language"), QString::fromLatin1(language));
        writeFile(temp.filePath("edition/albumen.ini"),
            QByteArray("[common]\r\nlanguage=") + language + "\r\n");
        TfrmFormatTemplatesEdit list;
        list.LoadFormatTemplates();
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
        if (qEnvironmentVariableIsSet("ALBUMEN_SCREENSHOTS"))
            QGuiApplication::primaryScreen()->grabWindow(0).save(
                qEnvironmentVariable("ALBUMEN_SCREENSHOTS")
                + QStringLiteral("/format-templates-%1.png").arg(QLatin1String(language)));
        QTreeWidget* tree = list.Tree();
        const bool rightToLeft = tree->layoutDirection() == Qt::RightToLeft;
        EXPECT_EQ(rightToLeft, QByteArray(language) == "Hebrew");
        const QRect cell = tree->visualItemRect(tree->topLevelItem(1));
        const QRect column(tree->header()->sectionViewportPosition(8), cell.top(),
            tree->header()->sectionSize(8), cell.height());
        ASSERT_GT(column.width(), 60) << "the last column is the wide one";
        const QImage header = tree->header()->grab().toImage();
        const QImage rows = tree->viewport()->grab().toImage();
        // From the column's start to its end, against its end's blank.
        const int start = rightToLeft ? column.right() - 2 : column.left() + 2;
        const int end = rightToLeft ? column.left() + 2 : column.right() - 2;
        const int headerPicture = FirstDrawnColumn(header, start, end, end, 2, header.height() - 3);
        const int rowPicture
            = FirstDrawnColumn(rows, start, end, end, column.top() + 1, column.bottom() - 1);
        ASSERT_GE(headerPicture, 0);
        ASSERT_GE(rowPicture, 0);
        EXPECT_LE(std::abs(headerPicture - rowPicture), 6)
            << "header picture at " << headerPicture << ", the rows' at " << rowPicture;
    }
}

} // namespace
} // namespace albumen::test
