/*
 * Drives the text editor form through its methods, actions and key presses and checks what comes
 * back as text, RTF, button states and layout. Each test gets a form of its own from the fixture
 * and loads it with InitDialog() before anything else. Questions to the user end in a recorded
 * list and a fixed answer, so a test can run unattended and still check which message came up.
 * Where sizes matter, the test lets pending events run first, so that the widgets have their new
 * geometry when zoom or line breaks are read.
 */
#include "editors/text/TfrmTextEditor.h"
#include "editors/text/TZTRichEdit.h"
#include "platform/richtext/RichTextLayout.h"
#include "platform/richtext/RtfReader.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QSplitter>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QToolButton>
#include <QTreeWidget>

#include "editors/text/FormatTemplates.h"

#include "TextEditorFixture.h"
#include "ToolBarOrder.h"

namespace albumen::test {
namespace {

// Where each line of each paragraph starts, in characters from the text's start.
QList<int> lineStarts(const QTextDocument& document)
{
    QList<int> starts;
    // textStart() counts from the start of the block, so the block's position is added: a line
    // starting at 7 in a block at position 10 gives 17. A block that is not laid out yet has no
    // lines and adds nothing, so the layout has to be done before the call.
    for (QTextBlock b = document.firstBlock(); b.isValid(); b = b.next())
        for (int i = 0; b.layout() && i < b.layout()->lineCount(); ++i)
            starts << b.position() + b.layout()->lineAt(i).textStart();
    return starts;
}

// Families and sizes change inside one paragraph, so the breaks depend on measuring every run
// correctly. RTF counts \fs in half-points: 24, 40, 18 and 30 are 12, 20, 9 and 15 points.
const QByteArray mixedParagraph
    = "{\\rtf1\\ansi{\\fonttbl{\\f0 DejaVu Sans;}{\\f1 Liberation Serif;}{\\f2 Liberation Mono;}}"
      "\\pard\\f0\\fs24 Wenn der Sommer sich neigt und die Tage k\\'fcrzer werden, "
      "{\\f1\\fs40\\b sammeln wir Bilder} der langen Abende am See, {\\f2\\fs18 des Lichts "
      "auf dem Wasser} und {\\i\\fs30 der Stimmen} unserer Freunde, die mit uns lachten, "
      "bis die Sterne \\'fcber den H\\'fcgeln standen und niemand nach Hause wollte.\\par}";

// Owns the form under test and stands in for the user: whatever the form asks is kept in messages
// and answered with answer.
class TextEditor : public TextEditorFixture {
protected:
    void SetUp() override
    {
        TextEditorFixture::SetUp();
        // Made after the base class has set up its surroundings, and released in TearDown() before
        // the base class clears them, so the form does not outlive them.
        form = std::make_unique<TfrmTextEditor>();
        // The hook captures this, which is sound because the form is destroyed before the fixture.
        form->AskUser = [this](const QString& text, int, int) {
            messages << text;
            return answer;
        };
    }
    void TearDown() override
    {
        form.reset();
        TextEditorFixture::TearDown();
    }
    // The width is in millimetres. Latin-1 maps each byte to one character, so the RTF's escapes
    // reach the form unchanged.
    TfrmTextEditor::TInitData rtfText(const QByteArray& rtf, double width = 100)
    {
        TfrmTextEditor::TInitData data;
        data.text = QString::fromLatin1(rtf);
        data.kind = QStringLiteral("rtf");
        data.width = width;
        return data;
    }
    QAction* action(const char* name) { return form->Action(QString::fromLatin1(name)); }
    // Expected captions and messages are looked up through the form, so the tests need not repeat
    // their wording.
    QString lng(const char* key) { return form->Text(QString::fromLatin1(key)); }

    std::unique_ptr<TfrmTextEditor> form;
    // Texts in the order they were asked; value(0) is the first of the test, or an empty string if
    // nothing was asked.
    QStringList messages;
    int answer = 6; // Yes
};

TEST_F(TextEditor, LinesBreakWhereThePageBreaksThem)
{
    for (double width : {40.0, 63.5, 97.0}) {
        SCOPED_TRACE(width);
        form->InitDialog(rtfText(mixedParagraph, width));
        form->show();
        form->resize(1200, 800);
        // The resize has to reach the child widgets before UpdatePageWidth() measures them.
        QApplication::processEvents();
        form->UpdatePageWidth();
        QTextDocument* document = form->Editor()->document();
        document->documentLayout()->documentSize(); // lays the text out
        const QList<int> editor = lineStarts(*document);

        RichTextLayout page(*document, 300);
        // Millimetres become twips, 1440 to the inch: 63.5 mm is 2.5 inches, or 3600.
        page.layOut(width / 25.4 * 1440);
        const QList<int> printed = lineStarts(page.document());
        // With at least three lines the comparison below cannot succeed merely because neither
        // side broke the text.
        EXPECT_GT(printed.size(), 2);
        EXPECT_EQ(editor, printed);
        // zooming shrinks the view, never the layout
        form->resize(300, 400);
        QApplication::processEvents();
        form->UpdatePageWidth();
        EXPECT_LT(form->Ruler()->scale, 100);
        // Asks for the layout again, so the line starts belong to the state after zooming and not
        // to the earlier pass.
        document->documentLayout()->documentSize();
        EXPECT_EQ(lineStarts(*document), printed);
    }
}

// The editor's three bars are the kit's with their buttons in order; OK and Cancel stand
// at the right end of the first, and the spine's bar goes without the vertical group.
TEST_F(TextEditor, ToolBarsAreTheKitsWithTheirButtonsInOrder)
{
    form->InitDialog(rtfText("{\\rtf1 Text\\par}"));
    form->show();
    // The class is checked by its name in the meta-object. EXPECT is used because gtest's fatal
    // assertions cannot stand in a function that returns a value.
    const auto bar = [this](const char* name) {
        auto* found = form->findChild<QWidget*>(QLatin1String(name));
        EXPECT_TRUE(found && found->inherits("albumen::TZTToolBar")) << name;
        return found;
    };
    EXPECT_EQ(ToolBarOrder(bar("ToolBar")),
        (QStringList{"tbNew", "tbOpen", "tbSave", "tbSaveDatabase", "", "tbUndo", "tbRedo", "",
            "tbCut", "tbCopy", "tbPaste", "tbDelete", "", "tbFind", "tbReplace", "",
            "tbWindowColor", "tbHelp", "Align"}));
    EXPECT_EQ(ToolBarOrder(bar("ToolBar1")),
        (QStringList{"cbFormatTemplates", "cbFont", "cbFontSize", "tbBold", "tbItalic",
            "tbUnderline", "tbColor", "tbBullet", "tbAlignLeft", "tbAlignCenter", "tbAlignRight",
            "tbAlignJustify", "tbSep9", "tbAlignTop", "tbAlignMiddle", "tbAlignBottom"}));
    EXPECT_EQ(ToolBarOrder(bar("ToolBar2")), (QStringList{"tbTextInsert", "tbTextDelete"}));
    QWidget* align = form->findChild<QWidget*>(QStringLiteral("Align"));
    ASSERT_NE(align, nullptr);
    // QRect::right() is x + width - 1, so one pixel column stays free at the edge: in a parent 500
    // wide the panel ends at 498 and the last column is 499.
    EXPECT_EQ(align->geometry().right(), align->parentWidget()->width() - 2);
    auto* cancel = form->findChild<QWidget*>(QStringLiteral("btCancel"));
    EXPECT_EQ(cancel->parentWidget(), align);
    // The button's own x is relative to the Align panel, so it is mapped to the form before being
    // compared with the form's middle.
    EXPECT_GT(cancel->mapTo(form.get(), QPoint(0, 0)).x(), form->width() / 2);
    // the colour button shows the chosen colour, a picture of its own
    QToolButton* colour = nullptr;
    // The button is recognised by its default action, which ties it to the command whatever the
    // widget is called.
    for (auto* button : bar("ToolBar1")->findChildren<QToolButton*>())
        if (button->defaultAction() == action("tbColor"))
            colour = button;
    ASSERT_NE(colour, nullptr);
    // Equal cache keys mean both icons share the same data, which is stronger than looking alike.
    EXPECT_EQ(colour->icon().cacheKey(), action("tbColor")->icon().cacheKey());
}

TEST_F(TextEditor, AnEmptyTextOpensWithTheFirstTemplateAndGivesAnEmptyResult)
{
    form->InitDialog({});
    EXPECT_EQ(form->TemplateBox()->currentIndex(), 0);
    QTest::keyClicks(form->Editor(), "Hi");
    // Typing comes first because charFormat() describes the character before the cursor, so this
    // is the format the typed text really got.
    const QTextCharFormat format = form->Editor()->textCursor().charFormat();
    EXPECT_EQ(format.fontFamilies().toStringList().value(0), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(format.fontPointSize(), 12);
    form->Editor()->clear();
    EXPECT_TRUE(form->ResultRtf().isEmpty()); // code 5 with ""
}

TEST_F(TextEditor, SimpleTextUnderRightToLeftOpensRightToLeftWithSwappedAlignment)
{
    // Simple text carries no formatting, so font, size, style, alignment and colour come from the
    // separate fields.
    TfrmTextEditor::TInitData data;
    data.text = QStringLiteral("שלום עולם");
    data.kind = QStringLiteral("simple");
    data.fontName = QStringLiteral("DejaVu Sans");
    data.size = 18;
    data.style = 1;
    data.alignment = 0; // left on the page
    data.color = QColor(0, 0, 255);
    data.rightToLeft = true;
    form->InitDialog(data);
    EXPECT_EQ(form->Editor()->document()->defaultTextOption().textDirection(), Qt::RightToLeft);
    // Alignment 0 is left on the page, yet the right button is the checked one, because the two
    // sides swap under right-to-left.
    EXPECT_TRUE(action("tbAlignRight")->isChecked());
    const TSelectionFormat f = ReadSelectionFormat(*form->Editor());
    EXPECT_TRUE(f.bold);
    // TColor keeps blue in the high byte and red in the low one, so QColor(0, 0, 255) reads as
    // 0xFF0000.
    EXPECT_EQ(f.color, TColor(0xFF0000));
    EXPECT_EQ(f.size, 18);
}

TEST_F(TextEditor, SpineHasNoVerticalButtons)
{
    TfrmTextEditor::TInitData data = rtfText("{\\rtf1 Spine\\par}", 300);
    data.spine = true;
    form->InitDialog(data);
    form->show();
    for (const char* name : {"tbAlignTop", "tbAlignMiddle", "tbAlignBottom", "tbSep9"})
        EXPECT_FALSE(action(name)->isVisible()) << name;
    EXPECT_LT(form->Ruler()->scale, 100); // a spine longer than the window is zoomed
    // its RTF is 7-bit, so the 8-bit form loses nothing
    form->Editor()->setPlainText(QStringLiteral("Grüße – Ελληνικά – 日本"));
    const QByteArray rtf = form->ResultRtf();
    // Where char is signed, a byte such as 0xFC is negative and would pass the comparison; the
    // cast makes it 252, which fails.
    for (char c : rtf)
        EXPECT_LT(static_cast<unsigned char>(c), 0x80);
    QTextDocument back;
    RtfReader::read(rtf, back);
    EXPECT_EQ(back.toPlainText(), QStringLiteral("Grüße – Ελληνικά – 日本"));
}

TEST_F(TextEditor, PopupShowsTheItemsOfWhereItOpened)
{
    form->InitDialog(rtfText("{\\rtf1 text\\par}"));
    form->show();
    auto* popup = form->findChild<QMenu*>(QStringLiteral("Popup"));
    ASSERT_NE(popup, nullptr);
    // Reads the visible captions and then closes the menu, so that the next opening starts from a
    // hidden popup.
    auto visible = [&] {
        QStringList list;
        for (QAction* a : popup->actions())
            if (a->isVisible())
                list << a->text();
        popup->hide();
        return list;
    };
    form->Editor()->OnRightButton(QPoint(10, 10));
    // One language entry holds all captions, separated by semicolons: the first five belong to the
    // editor, the next two to the collection tree.
    const QStringList captions = lng("TxtPopup").split(u';');
    EXPECT_EQ(visible(), captions.mid(0, 5));
    emit form->CollectionTree()->customContextMenuRequested(QPoint(5, 5));
    EXPECT_EQ(visible(), captions.mid(5, 2));
}

TEST_F(TextEditor, MovingTheSidePanelSplitterRezoomsTheBox)
{
    form->InitDialog(rtfText("{\\rtf1 wide\\par}", 200)); // 756 px at 100 %
    form->show();
    form->resize(1200, 700);
    auto* splitter = form->findChild<QSplitter*>(QStringLiteral("Splitter1"));
    ASSERT_NE(splitter, nullptr);
    // A splitter gives hidden children no room, so the panel must be visible before sizes are set.
    form->SidePanel()->setVisible(true);
    splitter->setSizes({1000, 200});
    QApplication::processEvents();
    EXPECT_EQ(form->Ruler()->scale, 100);
    // The 756 px box no longer fits into 500 px: 500 / 756 is about 66 %, hence the limit of 70.
    splitter->setSizes({500, 700});
    QApplication::processEvents();
    EXPECT_LT(form->Ruler()->scale, 70);
}

TEST_F(TextEditor, FormatControlsFollowTheSelectionAndTemplatesMatch)
{
    form->InitDialog(
        rtfText("{\\rtf1{\\fonttbl{\\f0 Liberation Sans;}}\\f0\\fs48 {\\b bold} plain\\par}"));
    QTextCursor cursor = form->Editor()->textCursor();
    cursor.setPosition(0);
    cursor.setPosition(8, QTextCursor::KeepAnchor); // "bold pla": mixed
    form->Editor()->setTextCursor(cursor);
    // A selection that is only partly bold counts as not bold.
    EXPECT_FALSE(action("tbBold")->isChecked());
    cursor.setPosition(0);
    // The earlier setPosition(0) moved the anchor too, so this selects just "bol", which is bold
    // throughout.
    cursor.setPosition(3, QTextCursor::KeepAnchor);
    form->Editor()->setTextCursor(cursor);
    EXPECT_TRUE(action("tbBold")->isChecked());
    // \fs48 is in half-points, so the box shows 24.
    EXPECT_EQ(form->SizeBox()->currentText(), QStringLiteral("24"));

    // Liberation Sans 24, bold and underline, red, centred: the "Heading" template
    form->SelectMatchingTemplate();
    EXPECT_NE(form->TemplateBox()->currentIndex(), 1);
    form->StyleClick(action("tbUnderline"));
    // Replaces the colour dialog: red is 0x0000FF with red in the low byte, and true means the
    // user accepted.
    form->ChooseColor = [](TColor& color) {
        color = 0x0000FF;
        return true;
    };
    form->ColorClick();
    form->StyleClick(action("tbAlignCenter"));
    // SelectMatchingTemplate() is not called again here: the style commands themselves must bring
    // the box to the matching entry.
    EXPECT_EQ(form->TemplateBox()->currentIndex(), 1);

    // applying a template sets every attribute it names
    form->TemplateBox()->setCurrentIndex(2);
    // The selection was bold, underlined, red and centred, so the checks below show both what the
    // template overwrites and what it leaves.
    form->ApplyFormatTemplate();
    const TSelectionFormat f = ReadSelectionFormat(*form->Editor());
    EXPECT_EQ(f.font, QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(f.size, 14);
    EXPECT_TRUE(f.italic);
    EXPECT_FALSE(f.bold);
    EXPECT_EQ(f.color, TColor(0x0000FF)); // "no colour" keeps the colour
    EXPECT_EQ(f.paragraph, 1); // right

    // sizes typed into the box
    for (auto [text, size] :
        std::initializer_list<std::pair<const char*, int>>{{"0", 1}, {"999", 256}}) {
        form->SizeBox()->setEditText(QString::fromLatin1(text));
        // The typed size is limited to 1 to 256: 0 becomes 1 and 999 becomes 256.
        form->StyleClick(form->SizeBox());
        EXPECT_EQ(ReadSelectionFormat(*form->Editor()).size, size);
    }
}

TEST_F(TextEditor, AddedTemplateGoesUnderTheFilesCount)
{
    form->InitDialog(rtfText("{\\rtf1{\\fonttbl{\\f0 DejaVu Sans;}}\\f0\\fs20 x\\par}"));
    form->AddFormatTemplate();
    const QStringList items = ReadFormatTemplateItems();
    // Fatal, because items[3] is read next and would be out of range in a shorter list.
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(GetToken(2, items[3], u';'), lng("TxtFormatTemplate"));
    EXPECT_EQ(form->TemplateBox()->count(), 4);
}

TEST_F(TextEditor, FilesLoadByKindAndAFailedSaveKeepsTheOldFile)
{
    form->InitDialog(rtfText("{\\rtf1 keep me\\par}"));
    // The content is valid RTF, so the refusal can only come from the file name's extension.
    writeFile(temp.filePath("a.doc"), "{\\rtf1 doc\\par}");
    EXPECT_FALSE(form->LoadTextFile(temp.filePath("a.doc")));
    EXPECT_EQ(messages.value(0), lng("MsgLoadingError"));
    EXPECT_EQ(form->Editor()->toPlainText(), QStringLiteral("keep me"));

    const QString text = QStringLiteral("Grüße €");
    QByteArray utf16("\xFF\xFE", 2);
    // size() counts UTF-16 units, so it is doubled for bytes: 7 units make 14 bytes after the
    // two-byte mark. The units are copied in the machine's own order, which agrees with the FF FE
    // mark on little-endian platforms.
    utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    // The same text in three encodings: UTF-8 and UTF-16 with their marks, and Windows-1252
    // without one, where 0x80 is the euro sign. The last literal is split because the "e" would
    // otherwise be read as another hex digit of \xDF.
    const std::pair<const char*, QByteArray> files[]
        = {{"utf8.txt", "\xEF\xBB\xBF" + text.toUtf8()}, {"utf16.TXT", utf16},
            {"cp1252.txt",
                QByteArray("Gr\xFC\xDF"
                           "e \x80")}};
    for (const auto& [name, bytes] : files) {
        writeFile(temp.filePath(QString::fromLatin1(name)), bytes);
        EXPECT_TRUE(form->LoadTextFile(temp.filePath(QString::fromLatin1(name)))) << name;
        EXPECT_EQ(form->Editor()->toPlainText(), text) << name;
    }

    // Save writes through a temporary file: a failure leaves the old file whole
    const QString target = temp.filePath("out.rtf");
    ASSERT_TRUE(form->SaveTextFile(target));
    const QByteArray old = readFile(target);
    EXPECT_TRUE(old.startsWith("{\\rtf"));
    form->Editor()->setPlainText(QStringLiteral("new text"));
    EXPECT_FALSE(form->SaveTextFile(temp.filePath("missing/folder/out.rtf")));
    // the message says which file could not be written
    EXPECT_TRUE(messages.last().startsWith(lng("MsgSaveError") + u'\n'));
    EXPECT_TRUE(messages.last().contains(temp.filePath("missing/folder/out.rtf")));
    EXPECT_EQ(readFile(target), old);
}

TEST_F(TextEditor, PastedRtfWithAnUnlistedFontIsConverted)
{
    form->InitDialog(rtfText("{\\rtf1 x\\par}"));
    // The data is passed directly, so the test does not depend on the system clipboard.
    QMimeData data;
    data.setData(QStringLiteral("text/rtf"),
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Comic Sans MS;}}\\f0\\fs24 pasted\\par}");
    form->Editor()->moveCursor(QTextCursor::End);
    ASSERT_TRUE(form->PasteMimeData(&data));
    EXPECT_EQ(messages.value(0), lng("MsgRtfConversion"));
    EXPECT_TRUE(form->Editor()->toPlainText().contains(QStringLiteral("pasted")));
    QTextCursor cursor(form->Editor()->document());
    // One past the start of the word, because charFormat() reports the character before the
    // cursor; at the start itself it would not describe the "p".
    cursor.setPosition(form->Editor()->toPlainText().indexOf(QStringLiteral("pasted")) + 1);
    EXPECT_NE(cursor.charFormat().fontFamilies().toStringList().value(0),
        QStringLiteral("Comic Sans MS"));
}

// Open and Save choose their file in the program's own dialog, which speaks the interface
// language (dates, texts, reading order), with the editor's two filters.
TEST_F(TextEditor, OpenAndSaveChooseInTheProgramsOwnDialog)
{
    form->InitDialog(rtfText("{\\rtf1 x\\par}"));
    form->show();
    for (const char* command : {"tbOpen", "tbSave"}) {
        SCOPED_TRACE(command);
        // The command is passed as a callable because the dialog it opens has to be examined while
        // it is shown.
        const ShownFileDialog shown = CancelShownFileDialog([&] { action(command)->trigger(); });
        EXPECT_EQ(shown.className, QStringLiteral("albumen::TZTFileDialog"));
        EXPECT_EQ(shown.filters, lng("TxtFileFilter").split(QStringLiteral(";;")));
    }
}

TEST_F(TextEditor, CommandStatesFindReplaceAndStatus)
{
    form->InitDialog(rtfText("{\\rtf1 one two one\\par}"));
    form->show();
    // the control could undo the load, but nothing was changed by the user
    EXPECT_FALSE(action("mnuEditUndo")->isEnabled());
    QTest::keyClicks(form->Editor(), "x");
    EXPECT_TRUE(action("mnuEditUndo")->isEnabled());
    // Typing leaves no selection, so there is nothing to copy.
    EXPECT_FALSE(action("mnuEditCopy")->isEnabled());

    form->Editor()->moveCursor(QTextCursor::Start);
    form->Find(QStringLiteral("one"));
    EXPECT_EQ(form->Editor()->textCursor().selectedText(), QStringLiteral("one"));
    EXPECT_TRUE(action("mnuEditCopy")->isEnabled());
    EXPECT_TRUE(form->FindNext());
    // In "one two onex" the second match starts at character 8.
    EXPECT_EQ(form->Editor()->textCursor().selectionStart(), 8);
    // past the last match the search wraps to the first
    EXPECT_TRUE(form->FindNext());
    EXPECT_EQ(form->Editor()->textCursor().selectionStart(), 0);
    form->Editor()->moveCursor(QTextCursor::End);
    form->Find(QStringLiteral("zzz"));
    EXPECT_EQ(messages.value(0), lng("MsgSearchEnd"));
    // Both matches count although the cursor stands at the end, and the second is replaced
    // although the typed "x" follows it directly.
    EXPECT_EQ(form->ReplaceAll(QStringLiteral("one"), QStringLiteral("1")), 2);
    EXPECT_EQ(form->Editor()->toPlainText(), QStringLiteral("1 two 1x"));

    form->Editor()->moveCursor(QTextCursor::End);
    // Line and column count from 1 and are padded to five and six places: after the 8 characters
    // of "1 two 1x" the cursor is in column 9.
    EXPECT_EQ(form->StatusPanel(0)->text(), QStringLiteral("    1:     9"));
    EXPECT_EQ(form->StatusPanel(1)->text(), lng("TxtInsert"));
    QTest::keyClick(form->Editor(), Qt::Key_Insert);
    EXPECT_TRUE(form->Editor()->overwriteMode());
    EXPECT_EQ(form->StatusPanel(1)->text(), lng("TxtOverwrite"));
}

} // namespace
} // namespace albumen::test
