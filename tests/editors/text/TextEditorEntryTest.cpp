/*
 * Opens the real modal editor on a text object and on a spine object, and checks what reaches the
 * object afterwards. Each test first queues an action for the window and then makes the blocking
 * call; the action edits the form and closes it with a code, where 1 accepts and 2 cancels. The
 * fixture wraps the document's commands, so an accepted edit is first noted in calls and then
 * really carried out.
 */
#include "editors/text/TextEditorEntry.h"
#include "document/objects/FBSpineObject.h"
#include "document/objects/FBTextObject.h"
#include "editors/text/TZTRichEdit.h"
#include "editors/text/TfrmTextEditor.h"
#include "platform/ini/IniFile.h"

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QTimer>

#include "ImageObjectFixture.h"

namespace albumen::test {
namespace {

// Runs `act` on the editor window as soon as it is shown modally.
void whenEditorOpens(const std::function<void(TfrmTextEditor&)>& act)
{
    // The zero timer fires once an event loop runs, here the one of the modal call, so this must
    // be called before the editor is opened. The action is captured by value because the caller's
    // temporary is gone by then.
    QTimer::singleShot(0, [act] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<TfrmTextEditor*>(w); form && form->isVisible()) {
                act(*form);
                return;
            }
        ADD_FAILURE() << "the editor did not open";
    });
}

class TextEditorRoads : public ImageObjectFixture {
protected:
    void SetUp() override
    {
        ImageObjectFixture::SetUp();
        RegisterVirtualPath(QStringLiteral("wtmp"), temp.filePath(QStringLiteral("wtmp")),
            VirtualPathCreateFolder); // undo records
        // Both callbacks note the code and the first five characters, then pass everything on. RTF
        // therefore shows up as "text 5 [{\rtf]" and empty text as "text 5 []". Without the
        // forwarding the object would keep its old text.
        SetTextEditorCommands(
            {[this](int code, const QString& text, TFBTextObject* object) {
                 calls << QStringLiteral("text %1 [%2]").arg(code).arg(text.left(5));
                 DocumentTextEditorCommands().textCommand(code, text, object);
             },
                [this](int code, const QByteArray& data, TFBSpineObject* object) {
                    calls << QStringLiteral("spine %1 [%2]")
                                 .arg(code)
                                 .arg(QString::fromLatin1(data.left(5)));
                    DocumentTextEditorCommands().spineCommand(code, data, object);
                }});
    }
    void TearDown() override
    {
        // The callbacks hold this, so they have to go before the fixture does.
        SetTextEditorCommands({});
        ImageObjectFixture::TearDown();
    }
    TFBTextObject* textObject()
    {
        TFBObjectIni* keys = addObject(left(), otText, "100;80;120;60;0");
        // Added before the object is created from these keys; the first field comes back as
        // KeyboardLayout() 1031.
        keys->Lines.append("editor=1031;0");
        auto* layer = static_cast<TFBTextObject*>(
            CreateLayoutObject<TFBTextObject>(&edit, dmWorkspace, &view.Layers(), keys));
        keys->Layer = layer;
        return layer;
    }
    QStringList calls;
};

TEST_F(TextEditorRoads, EmptyObjectOkSendsAnEmptyTextAndKeepsTheKeyboardLayout)
{
    TFBTextObject* object = textObject();
    ASSERT_EQ(object->KeyboardLayout(), 1031);
    whenEditorOpens([](TfrmTextEditor& form) { form.done(1); });
    EXPECT_TRUE(EditTextObject(object));
    EXPECT_EQ(calls, QStringList{"text 5 []"});
    EXPECT_EQ(object->KeyboardLayout(), 1031);
    // Saving writes the editor key anew, so this shows that accepting an empty text loses neither
    // field.
    object->SaveToIni();
    EXPECT_EQ(object->KeyStore()->GetValue("editor"), "1031;0");
}

TEST_F(TextEditorRoads, TypedTextGoesToTheObjectAsOneUndoStep)
{
    TFBTextObject* object = textObject();
    whenEditorOpens([](TfrmTextEditor& form) {
        QTest::keyClicks(form.Editor(), "Hello page");
        form.StyleClick(form.Action(QStringLiteral("tbAlignBottom")));
        form.Action(QStringLiteral("tbWindowColor"))->trigger();
        form.done(1);
    });
    EXPECT_TRUE(EditTextObject(object));
    // Typing, vertical alignment and window colour were three separate edits, yet they arrive
    // together in a single command when the form is accepted.
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0], QStringLiteral("text 5 [{\\rtf]"));
    EXPECT_EQ(object->TextKind(), QStringLiteral("rtf"));
    EXPECT_TRUE(object->Text().contains(QStringLiteral("Hello page")));
    EXPECT_EQ(object->Alignment(), 2);
    EXPECT_EQ(object->EditorColor(), 1);
    EXPECT_EQ(edit.UndoState, 1); // undo is available
}

TEST_F(TextEditorRoads, CancelChangesNothing)
{
    TFBTextObject* object = textObject();
    object->SetRtfText(QStringLiteral("{\\rtf1 before\\par}"));
    // Taken after the starting text is set, so the comparison below measures only what the dialog
    // did.
    const int undoState = edit.UndoState;
    whenEditorOpens([](TfrmTextEditor& form) {
        QTest::keyClicks(form.Editor(), "changed");
        form.done(2);
    });
    EXPECT_FALSE(EditTextObject(object));
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(object->Text(), QStringLiteral("{\\rtf1 before\\par}"));
    EXPECT_EQ(edit.UndoState, undoState);
}

TEST_F(TextEditorRoads, SpineOpensWithoutVerticalButtonsAndGetsSevenBitRtf)
{
    edit.StyleFile = std::make_unique<ini::IniFile>();
    // The entry's key is the page count as text, so it is taken from the document instead of being
    // written out.
    edit.StyleFile->setValue(
        QStringLiteral("spine"), QString::number(edit.GetPageCount()), "8;2;30;0");
    TFBObjectIni* keys = addObject(left(), otSpine, "213;151.5;10;300;0");
    auto* spine = static_cast<TFBSpineObject*>(
        CreateLayoutObject<TFBSpineObject>(&edit, dmWorkspace, &view.Layers(), keys));
    keys->Layer = spine;
    // Starts as true so that the check below also fails if the action never runs.
    bool buttonsShown = true;
    whenEditorOpens([&](TfrmTextEditor& form) {
        buttonsShown = form.Action(QStringLiteral("tbAlignTop"))->isVisible();
        // The en dash (U+2013) is the one character here beyond ASCII; it gives the seven-bit
        // check below something to test.
        form.Editor()->setPlainText(QStringLiteral("Unser Jahr – 2026"));
        form.done(1);
    });
    EXPECT_TRUE(EditSpineObject(spine));
    EXPECT_FALSE(buttonsShown);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0], QStringLiteral("spine 4 [{\\rtf]"));
    // The dash has to arrive as an RTF escape, which is why the last check looks only for the
    // words before it.
    for (QChar c : spine->Text())
        EXPECT_LT(c.unicode(), 0x80);
    EXPECT_TRUE(spine->Text().contains(QStringLiteral("Unser Jahr")));
}

} // namespace
} // namespace albumen::test
