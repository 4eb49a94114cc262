/*
 * Drives the Object > Edit command from the menu action to the changed page. The test finds a text
 * box on one of the double pages, or makes one, gives it content, selects it and refreshes the
 * command states. It then triggers the action and types into the editor window that opens. The
 * typing is queued before the trigger, because it has to run while the trigger is still busy with
 * the open editor.
 */
#include "document/objects/FBObjectIni.h"
#include "document/objects/FBObjectKinds.h"
#include "document/objects/FBSpineObject.h"
#include "document/objects/FBTextObject.h"
#include "document/pages/FBDoublePage.h"
#include "document/pages/FBSinglePage.h"
#include "editors/text/TZTRichEdit.h"
#include "editors/text/TfrmTextEditor.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

#include "ShellFixture.h"

namespace albumen::test {
namespace {

class TextEditCommands : public ShellWindowTest {
protected:
    // The first object of the kind on the shown double page, with its layer.
    template <class T>
    T* shownObject()
    {
        TFBEdit* edit = window->Document();
        // The left page is searched before the right one, so with a match on both the left one
        // wins. The dynamic_cast passes over layers of other kinds as well as null layers.
        for (TFBSinglePage* page : {edit->GetCurrentDoublePage()->LeftPage.get(),
                 edit->GetCurrentDoublePage()->RightPage.get()})
            for (const auto& keys : page->Objects)
                if (auto* object = dynamic_cast<T*>(keys->Layer))
                    return object;
        return nullptr;
    }
    QAction* objectEdit()
    {
        QMenu* menu = window->menuBar()->findChild<QMenu*>(QStringLiteral("mnuObject"));
        return menu ? menu->findChild<QAction*>(QStringLiteral("mnuObjectEdit")) : nullptr;
    }
};

TEST_F(TextEditCommands, ObjectEditOpensTheTextEditorAndOkPutsTheTextOntoThePage)
{
    newBook();
    TFBEdit* edit = window->Document();
    TFBTextObject* text = nullptr;
    // The loop ends before it navigates again once a box is found, so the double page that holds
    // the box is still the shown one.
    for (int i = 0; i < edit->DoublePageCount() && !text; ++i) {
        edit->Navigate(i, false);
        text = shownObject<TFBTextObject>();
    }
    if (!text) {
        // a text box of our own on the shown page
        TFBSinglePage* page = edit->GetCurrentDoublePage()->LeftPage.get();
        TFBObjectIni* keys
            = page->Append(std::make_unique<TFBObjectIni>(edit, QString(), otText, -1, page));
        keys->SetValue("position", "100;80;120;60;0");
        ASSERT_NE(edit->View(), nullptr);
        text = dynamic_cast<TFBTextObject*>(keys->CreateLayer(*edit->View(), dmWorkspace));
        ASSERT_NE(text, nullptr);
    }
    // Object > Edit offers only a text box with content, and follows the selection as the
    // document's change notice makes it do.
    if (text->IsEmpty())
        text->AssignText(QStringLiteral("Old title"), QString());
    edit->Selected = text;
    window->UpdateCommandStates(4);
    QAction* action = objectEdit();
    ASSERT_NE(action, nullptr);
    bool opened = false;
    // Runs from the event loop that the trigger enters, so it must be queued first. Without a
    // visible editor, opened stays false.
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<TfrmTextEditor*>(w); form && form->isVisible()) {
                opened = true;
                form->Editor()->selectAll();
                // Everything is selected, so the first key replaces the old text and the rest is
                // added to it.
                QTest::keyClicks(form->Editor(), "Our summer 2026");
                form->done(1);
            }
    });
    action->trigger();
    EXPECT_TRUE(opened);
    EXPECT_TRUE(text->Text().contains(QStringLiteral("Our summer 2026")));
    EXPECT_TRUE(edit->Modified);
}

} // namespace
} // namespace albumen::test
