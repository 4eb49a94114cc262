#include "editors/text/TZTRichEdit.h"
#include "editors/text/TfrmTextEditor.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGraphicsView>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QWindow>

#include "controls/ZTFontComboBox.h"

#include "TextEditorFixture.h"

namespace albumen::test {
namespace {

// Keys come to the editor the way the window system hands them over: to the dialog's window,
// which passes them to whatever holds its focus. Sending them to the inner text widget would
// skip exactly the road a person's typing takes.
class TextEditorTyping : public TextEditorFixture {
protected:
    void SetUp() override
    {
        TextEditorFixture::SetUp();
        setUserSettings("English",
            "[texteditor]\r\ncount=2\r\n0=0;Standard;Liberation Sans;24;0;#000000;1\r\n"
            "1=0;Heading;DejaVu Serif;36;1;#1F3A5F;0\r\n");
        form = std::make_unique<TfrmTextEditor>();
        form->AskUser = [](const QString&, int, int) { return 6; };
    }
    void TearDown() override
    {
        form.reset();
        QGuiApplication::clipboard()->clear();
        TextEditorFixture::TearDown();
    }

    // Opens the editor for a new text box and clicks into the text, as a person does.
    void openNewText()
    {
        form->InitDialog({});
        form->SizeEditorWindow();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        QWidget* view = form->findChild<QWidget*>(QStringLiteral("EditorView"));
        ASSERT_NE(view, nullptr);
        QTest::mouseClick(
            form->windowHandle(), Qt::LeftButton, {}, view->mapTo(form.get(), QPoint(40, 20)));
        QApplication::processEvents();
    }
    QWindow* window() { return form->windowHandle(); }
    void type(const QString& text)
    {
        for (const QChar c : text) {
            const Qt::Key key = c == u' ' ? Qt::Key_Space : Qt::Key(c.toUpper().unicode());
            QTest::sendKeyEvent(QTest::Click, window(), key, QString(c),
                c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier);
        }
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::sendKeyEvent(QTest::Click, window(), key, QString(), modifiers);
    }
    QString text() const { return form->Editor()->toPlainText(); }
    QAction* action(const char* name) { return form->Action(QString::fromLatin1(name)); }
    // The character formats of every piece of text.
    QList<QTextCharFormat> formats() const
    {
        QList<QTextCharFormat> list;
        for (QTextBlock b = form->Editor()->document()->firstBlock(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                list << it.fragment().charFormat();
        return list;
    }

    std::unique_ptr<TfrmTextEditor> form;
};

TEST_F(TextEditorTyping, KeysThroughTheWindowReachTheTextInEveryScript)
{
    openNewText();
    type(QStringLiteral("Grüße aus München"));
    EXPECT_EQ(text(), QStringLiteral("Grüße aus München"));
    EXPECT_TRUE(action("mnuEditUndo")->isEnabled());
    EXPECT_TRUE(action("tbUndo")->isEnabled());

    // Return begins a new paragraph, not the dialog's default button.
    key(Qt::Key_Return);
    type(QStringLiteral("שלום"));
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->Editor()->document()->blockCount(), 2);
    EXPECT_EQ(form->Editor()->document()->lastBlock().text(), QStringLiteral("שלום"));

    // Typed text is undone from the keyboard, a run of typing at a time.
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(form->Editor()->document()->lastBlock().text(), QString());
    for (int i = 0; i < 10 && form->Editor()->document()->isUndoAvailable(); ++i)
        key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text(), QString());
    EXPECT_FALSE(action("mnuEditUndo")->isEnabled());
    // Undo stops at the text as it was opened: the template's format stays for new typing.
    type(QStringLiteral("Neu"));
    for (const QTextCharFormat& f : formats()) {
        EXPECT_EQ(f.fontFamilies().toStringList().value(0), QStringLiteral("Liberation Sans"));
        EXPECT_EQ(f.fontPointSize(), 24);
    }
}

// Input methods, dead keys and compose sequences hand their text to the application's focus
// object; it must accept input-method text and pass it on to the editor.
TEST_F(TextEditorTyping, InputMethodTextReachesTheTextThroughTheView)
{
    openNewText();
    QObject* focus = QGuiApplication::focusObject();
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus, form->findChild<QGraphicsView*>(QStringLiteral("EditorView")));
    QInputMethodQueryEvent query(Qt::ImEnabled);
    QCoreApplication::sendEvent(focus, &query);
    EXPECT_TRUE(query.value(Qt::ImEnabled).toBool());

    for (const QString& committed :
        {QStringLiteral("é"), QStringLiteral("שלום"), QStringLiteral("日本")}) {
        SCOPED_TRACE(committed.toStdString());
        form->Editor()->clear();
        QInputMethodEvent composing(committed, {});
        QCoreApplication::sendEvent(QGuiApplication::focusObject(), &composing);
        QInputMethodEvent commit;
        commit.setCommitString(committed);
        QCoreApplication::sendEvent(QGuiApplication::focusObject(), &commit);
        EXPECT_EQ(text(), committed);
    }
    // The caret rectangle the input method places its window by comes from the editor.
    QInputMethodQueryEvent caret(Qt::ImCursorRectangle);
    QCoreApplication::sendEvent(QGuiApplication::focusObject(), &caret);
    EXPECT_TRUE(caret.value(Qt::ImCursorRectangle).toRectF().isValid());
}

TEST_F(TextEditorTyping, TheEditorKeepsTheKeyboardAfterTheFormatControls)
{
    openNewText();
    // Choosing a template hands the keys back to the text.
    form->TemplateBox()->setFocus();
    form->TemplateBox()->setCurrentIndex(1);
    emit form->TemplateBox()->activated(1);
    type(QStringLiteral("Titel"));
    EXPECT_EQ(text(), QStringLiteral("Titel"));
}

// Text another program offers takes the paragraph's format, pasted straight into a new box
// with Ctrl+V: plain text, and the text of HTML when a program offers nothing else (which
// pasted nothing before).
TEST_F(TextEditorTyping, TextFromAnotherProgramTakesTheParagraphsFormat)
{
    const QString pasted = QStringLiteral("Grüße aus München\nשלום עולם");
    const struct {
        const char* kind;
        QString html;
        QString plain;
    } offers[] = {
        {"plain text", QString(), pasted},
        {"HTML alone",
            QStringLiteral("<p><b>Grüße</b> aus <span style=\"font-size:10pt\">"
                           "München</span></p><p>שלום עולם</p>"),
            QString()},
    };
    for (const auto& offer : offers) {
        SCOPED_TRACE(offer.kind);
        form = std::make_unique<TfrmTextEditor>();
        form->AskUser = [](const QString&, int, int) { return 6; };
        openNewText();
        auto* clip = new QMimeData;
        if (!offer.plain.isEmpty())
            clip->setText(offer.plain);
        if (!offer.html.isEmpty())
            clip->setHtml(offer.html);
        QGuiApplication::clipboard()->setMimeData(clip);
        key(Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(text(), pasted);
        ASSERT_FALSE(formats().isEmpty());
        for (const QTextCharFormat& f : formats()) {
            EXPECT_EQ(f.fontFamilies().toStringList().value(0), QStringLiteral("Liberation Sans"));
            EXPECT_EQ(f.fontPointSize(), 24);
            EXPECT_LT(f.fontWeight(), QFont::DemiBold);
        }
        for (QTextBlock b = form->Editor()->document()->firstBlock(); b.isValid(); b = b.next())
            EXPECT_TRUE(b.blockFormat().alignment() & Qt::AlignHCenter) << b.text().toStdString();
        EXPECT_EQ(form->FontBox()->currentText(), QStringLiteral("Liberation Sans"));
        EXPECT_EQ(form->SizeBox()->currentText(), QStringLiteral("24"));
        form.reset();
    }
}

// Plain text pasted into a new box takes the first template's format like typed text, and
// the format keys and buttons act on the selection, whether it was typed or pasted.
TEST_F(TextEditorTyping, PastedTextTakesTheTemplateAndFormatsApplyToTheSelection)
{
    openNewText();
    type(QStringLiteral("Hallo "));
    auto* clip = new QMimeData;
    clip->setText(QStringLiteral("Grüße aus München\nשלום עולם"));
    QGuiApplication::clipboard()->setMimeData(clip);
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(text(), QStringLiteral("Hallo Grüße aus München\nשלום עולם"));
    ASSERT_FALSE(formats().isEmpty());
    for (const QTextCharFormat& f : formats()) {
        EXPECT_EQ(f.fontFamilies().toStringList().value(0), QStringLiteral("Liberation Sans"));
        EXPECT_EQ(f.fontPointSize(), 24);
        EXPECT_LT(f.fontWeight(), QFont::DemiBold);
    }
    EXPECT_EQ(form->FontBox()->currentText(), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(form->SizeBox()->currentText(), QStringLiteral("24"));
    // the menu's Paste as well
    form->Editor()->moveCursor(QTextCursor::End);
    action("mnuEditPaste")->trigger();
    for (const QTextCharFormat& f : formats())
        EXPECT_EQ(f.fontPointSize(), 24);

    key(Qt::Key_A, Qt::ControlModifier);
    key(Qt::Key_B, Qt::ControlModifier);
    key(Qt::Key_I, Qt::ControlModifier);
    for (const QTextCharFormat& f : formats()) {
        EXPECT_GE(f.fontWeight(), QFont::Bold);
        EXPECT_TRUE(f.fontItalic());
    }
    EXPECT_TRUE(action("tbBold")->isChecked());
    EXPECT_TRUE(action("tbItalic")->isChecked());
    // Alignment from its keys and its buttons, over every selected paragraph.
    const struct {
        Qt::Key key;
        const char* button;
        Qt::Alignment alignment;
    } alignments[] = {{Qt::Key_R, "tbAlignRight", Qt::AlignRight},
        {Qt::Key_L, "tbAlignLeft", Qt::AlignLeft}, {Qt::Key_E, "tbAlignCenter", Qt::AlignHCenter}};
    for (const auto& a : alignments) {
        SCOPED_TRACE(a.button);
        key(a.key, Qt::ControlModifier);
        for (QTextBlock b = form->Editor()->document()->firstBlock(); b.isValid(); b = b.next())
            EXPECT_TRUE(b.blockFormat().alignment() & a.alignment);
        EXPECT_TRUE(action(a.button)->isChecked());
    }
    action("tbAlignLeft")->trigger();
    for (QTextBlock b = form->Editor()->document()->firstBlock(); b.isValid(); b = b.next())
        EXPECT_TRUE(b.blockFormat().alignment() & Qt::AlignLeft);
    // The bold button takes it off again; typing over the selection keeps the template.
    action("tbBold")->trigger();
    for (const QTextCharFormat& f : formats())
        EXPECT_LT(f.fontWeight(), QFont::DemiBold);
    type(QStringLiteral("Neu"));
    EXPECT_EQ(text(), QStringLiteral("Neu"));
    for (const QTextCharFormat& f : formats())
        EXPECT_EQ(f.fontPointSize(), 24);
}

} // namespace
} // namespace albumen::test
