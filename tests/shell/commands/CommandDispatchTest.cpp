// The main window's commands on a real book of the sample edition: view extras, navigation
// through the Edit menu and the navigation bar, page counts, the Delete key, the object
// template menus, the context menu and the workspace tool bar.

#include "shell/commands/CommandDispatch.h"
#include "controls/ComponentTag.h"
#include "controls/PopupMenus.h"
#include "document/objects/FBLayoutObject.h"
#include "document/pages/FBDoublePage.h"
#include "document/workspace/FBPageStrip.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/ui/Language.h"
#include "foundation/ui/LanguageFile.h"
#include "foundation/ui/ReadingDirection.h"
#include "platform/imageview/ImageViewWidget.h"
#include "shell/commands/CommandStates.h"
#include "shell/panels/FmNavigation.h"
#include "shell/panels/FmWorkspaceTools.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QToolButton>

#include "../main/ShellFixture.h"

namespace albumen::test {

// Each test drives a real main window: it triggers menu actions, clicks buttons or calls handlers,
// then reads the effect back from the document through doc(). Most tests start with newBook(), and
// after changing the document or the mode directly they call UpdateCommandStates() so that menus
// and buttons catch up before the next click. Questions the window asks are collected in asked,
// and the replies come from answers, which must be filled before the command that asks. The
// derived fixtures write a language into the settings through prepareSettings(), so that the same
// window speaks another language.
class CommandDispatch : public ShellWindowTest {
protected:
    // Returns a reference, so it presupposes an open document: tests call newBook() first, and the
    // test without a book does not use it.
    TFBEdit& doc() { return *window->Document(); }

    // A photo frame added from the sample edition's standard image template.
    TFBLayoutObject* addPhotoFrame()
    {
        // The order matters: the button has to be enabled for creative mode before the click,
        // because Qt's click() does nothing on a disabled button.
        window->SetCreativeModeUI(true, false);
        window->UpdateCommandStates(CommandGroup::All);
        window->tbImage->click();
        // The new frame is found through the selection, which adding an object moves to it. If
        // nothing was added this can be null, so callers that use the frame assert it first.
        return doc().Selected;
    }
};

TEST_F(CommandDispatch, ViewExtrasShowHideRemembersTheTickedExtras)
{
    newBook();
    window->SetCreativeModeUI(true, false);
    // All, then Bleed off: Grid, Selection, Objects, Warnings.
    window->mnuViewExtrasAll->trigger();
    // Five extras with one bit each: 1 + 2 + 4 + 8 + 16 = 31.
    EXPECT_EQ(doc().ViewExtras, 31u);
    window->mnuViewExtrasItems[3]->trigger();
    // Item 3 stands for bit 3, value 8, so unticking it leaves 31 - 8 = 23.
    EXPECT_EQ(doc().ViewExtras, 23u);
    // Show/hide off: nothing is drawn, the ticks stay.
    window->mnuViewExtrasShowHide->trigger();
    EXPECT_EQ(doc().ViewExtras, 0u);
    EXPECT_TRUE(window->mnuViewExtrasItems[0]->isChecked());
    // On again: the same extras as before.
    window->mnuViewExtrasShowHide->trigger();
    EXPECT_EQ(doc().ViewExtras, 23u);
    window->mnuViewExtrasNone->trigger();
    EXPECT_EQ(doc().ViewExtras, 0u);
    // None also unticks Show/hide, unlike the earlier step, where Show/hide went off and left the
    // individual ticks alone.
    EXPECT_FALSE(window->mnuViewExtrasShowHide->isChecked());
    EXPECT_TRUE(window->mnuViewExtrasAll->isEnabled());
    EXPECT_FALSE(window->mnuViewExtrasNone->isEnabled());
    // Outside creative mode Grid and Selection are hidden: their bits never reach the book,
    // and a click on a hidden item is ignored.
    window->mnuViewExtrasAll->trigger();
    window->SetCreativeModeUI(false, false);
    // Grid and Selection hold the two lowest bits, so 31 - 1 - 2 = 28 remains although all five
    // were ticked before the mode changed.
    EXPECT_EQ(doc().ViewExtras, 28u);
    // The handler is called directly instead of through trigger(), so it is the handler's own
    // check that has to ignore the hidden item.
    window->mnuViewClick(window->mnuViewExtrasItems[0]);
    EXPECT_EQ(doc().ViewExtras, 28u);
}

TEST_F(CommandDispatch, NavigationCodesMoveThroughTheBook)
{
    newBook();
    TfmNavigation& nav = *window->Navigation;
    const int last = doc().DoublePageCount() - 1;
    // At least three double pages are needed: index 1 must differ from the last one, and index 2
    // is visited further down.
    ASSERT_GE(last, 2);
    doc().Navigate(0, true);
    // Navigate() on the document bypasses the window's commands, so the button states are
    // refreshed by hand. After the clicks below no such call is made: running a command has to
    // refresh them itself.
    window->UpdateCommandStates(CommandGroup::All);
    // On the cover the way back is closed.
    EXPECT_FALSE(nav.tbFirst->isEnabled());
    EXPECT_FALSE(nav.tbPrev->isEnabled());
    EXPECT_FALSE(window->mnuEditNavigateFirst->isEnabled());
    EXPECT_TRUE(nav.tbNext->isEnabled());
    nav.tbNext->click();
    EXPECT_EQ(doc().CurrentIndex, 1);
    nav.tbLast->click();
    EXPECT_EQ(doc().CurrentIndex, last);
    EXPECT_FALSE(nav.tbNext->isEnabled());
    EXPECT_FALSE(window->mnuEditNavigateLast->isEnabled());
    window->mnuEditNavigatePrev->trigger();
    EXPECT_EQ(doc().CurrentIndex, last - 1);
    window->mnuEditNavigateFirst->trigger();
    EXPECT_EQ(doc().CurrentIndex, 0);
    // The code of the command that ran must not linger, so ButtonCode is back at 0 once navigation
    // is done.
    EXPECT_EQ(nav.ButtonCode, 0);
    // The popup's items 256 to 263 run the same codes.
    nav.ButtonClick(FindPopupItem(nav.Popup, 258));
    // Popup tags are 255 plus the navigation code: 258 is code 3, next, and leads from index 0 to
    // 1.
    EXPECT_EQ(doc().CurrentIndex, 1);
    EXPECT_FALSE(nav.lab3DPage->text().isEmpty());
    // The strip holds a thumb per double page and follows a moved double page.
    ASSERT_NE(nav.Strip, nullptr);
    EXPECT_EQ(nav.Strip->ThumbCount(), doc().DoublePageCount());
    doc().Navigate(2, true);
    window->UpdateCommandStates(CommandGroup::All);
    // Moving right needs a neighbour on that side. In a book of exactly three double pages index 2
    // is the last, the button is off and this part is skipped.
    if (nav.tbMoveRight->isEnabled()) {
        TFBDoublePage* moved = doc().GetCurrentDoublePage();
        nav.tbMoveRight->click();
        // Compares pointers: the move has to carry the same double page object from index 2 to 3,
        // and the thumb at 3 has to point at that object too.
        EXPECT_EQ(doc().DoublePages[3].get(), moved);
        EXPECT_EQ(nav.Strip->Thumb(3)->DoublePage, moved);
    }
}

TEST_F(CommandDispatch, PageCountAsksOnlyOnAChangeAndCancelKeepsTheBook)
{
    newBook();
    TfmNavigation& nav = *window->Navigation;
    const QStringList counts = doc().AllowedPageCounts;
    ASSERT_GE(counts.size(), 2);
    const int pages = doc().GetPageCount();
    const int same = int(counts.indexOf(QString::number(pages)));
    ASSERT_GE(same, 0);
    // The argument is an index into AllowedPageCounts, not a number of pages. Choosing the entry
    // the book already has must not ask anything.
    nav.SetListedPageCount(same);
    EXPECT_TRUE(asked.isEmpty());
    // Takes the next larger count, or the next smaller one when the book already has the largest.
    // The expected question below therefore depends on the sign of the change.
    const int other = same + 1 < counts.size() ? same + 1 : same - 1;
    answers = {mrCancel};
    nav.SetListedPageCount(other);
    ASSERT_EQ(asked.size(), 1);
    // The bar's own question, counting pages as the list does.
    const int change = counts[other].toInt() - pages;
    EXPECT_EQ(asked[0],
        change > 0
            ? QStringLiteral("The book gets %1 more pages.\r\nContinue?").arg(change)
            : QStringLiteral("%1 pages are removed from the book with everything on them.\r\n"
                             "Continue?")
                  .arg(-change));
    EXPECT_EQ(doc().GetPageCount(), pages);
    // After Cancel the list has to return to the book's real count, or it would show a size the
    // book does not have.
    EXPECT_EQ(nav.cbPages->CurrentCount, pages);
    answers = {mrOk};
    nav.SetListedPageCount(other);
    EXPECT_EQ(doc().GetPageCount(), counts[other].toInt());
    EXPECT_EQ(nav.cbPages->CurrentCount, counts[other].toInt());
    // Outside the list nothing happens.
    nav.SetListedPageCount(counts.size());
    // Still the two questions from before, one cancelled and one confirmed: an index one past the
    // end neither asks nor changes anything.
    EXPECT_EQ(asked.size(), 2);
}

// The window in another language of the sample edition.
class CommandDispatchIn : public CommandDispatch {
protected:
    // The language name as the settings spell it. It goes into the ini files as Latin-1 bytes, so
    // it has to stay within that character set.
    virtual QByteArray language() const = 0;
    void prepareSettings() override
    {
        // The edition's ini and the user's ini get the same language, so the result does not
        // depend on which of them is read.
        QFile ini(temp.filePath(QStringLiteral("edition/albumen.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[common]\r\nlanguage=" + language() + "\r\n");
        ini.close();
        WriteUserIniValue(
            QStringLiteral("common"), QStringLiteral("language"), QString::fromLatin1(language()));
        // A static cache outlives a single test, so an index filled by an earlier one in the same
        // process is dropped before this language is looked up.
        TLanguageFileIndex::ClearCache();
    }
};

// Supplies just the language name; writing the settings is inherited. The tests of CommandDispatch
// are not repeated here, since TEST_F binds each test to the fixture it names.
class GermanCommandDispatch : public CommandDispatchIn {
protected:
    QByteArray language() const override { return "German"; }
};

TEST_F(GermanCommandDispatch, PageCountQuestionsSpeakGermanAndCountPages)
{
    newBook();
    TfmNavigation& nav = *window->Navigation;
    const QStringList counts = doc().AllowedPageCounts;
    const int pages = doc().GetPageCount();
    const int same = int(counts.indexOf(QString::number(pages)));
    ASSERT_GE(same, 0);
    // Two entries further on must exist, because the test grows the book by two list steps.
    ASSERT_LT(same + 2, counts.size());
    answers = {mrOk, mrCancel};
    nav.SetListedPageCount(same + 2);
    // The first question was confirmed, so going back to the old entry is now a removal of the
    // same size. With entries 24, 28 and 32 and a book of 24, both questions speak of 8 pages.
    nav.SetListedPageCount(same);
    ASSERT_EQ(asked.size(), 2);
    const int change = counts[same + 2].toInt() - pages;
    EXPECT_EQ(
        asked[0], QStringLiteral("Das Buch bekommt %1 Seiten mehr.\r\nFortfahren?").arg(change));
    EXPECT_EQ(asked[1],
        QStringLiteral("%1 Seiten werden mit ihrem ganzen Inhalt aus dem Buch entfernt.\r\n"
                       "Fortfahren?")
            .arg(change));
    // The second question was cancelled, so the enlarged book stays.
    EXPECT_EQ(doc().GetPageCount(), counts[same + 2].toInt());
}

class HebrewCommandDispatch : public CommandDispatchIn {
protected:
    QByteArray language() const override { return "Hebrew"; }
};

// Right to left the book runs the other way and the navigation's buttons, its popup and the
// Edit menu go the other way: each names where it goes (hint, status text, caption), also
// after the texts are read again; the bar's caption reads its page pair in order.
TEST_F(HebrewCommandDispatch, NavigationTextsNameWhereEachControlGoes)
{
    newBook();
    TfmNavigation& nav = *window->Navigation;
    const QString file = TLanguageSource::DefaultLanguageFileName();
    // Expected texts are read from the language file itself, so the test checks which text lands
    // on which control and does not depend on the wording.
    const auto text = [&file](const char* section, const QString& key) {
        return LoadLngTextW(file, QStringLiteral("HEBREW"), QLatin1String(section), key);
    };
    // These lists, the popup texts, the buttons and the menu items share one order: first,
    // previous, next, last. Position code - 1 therefore means the same direction in each of them.
    const QStringList hints{QStringLiteral("tbFirst-Hint"), QStringLiteral("tbPrev-Hint"),
        QStringLiteral("tbNext-Hint"), QStringLiteral("tbLast-Hint")};
    const QStringList captions{QStringLiteral("mnuEditNavigateFirst-Caption"),
        QStringLiteral("mnuEditNavigatePrev-Caption"),
        QStringLiteral("mnuEditNavigateNext-Caption"),
        QStringLiteral("mnuEditNavigateLast-Caption")};
    const QStringList popup = text("fmNavigation", QStringLiteral("TxtPopup")).split(u';');
    QToolButton* buttons[] = {nav.tbFirst, nav.tbPrev, nav.tbNext, nav.tbLast};
    QAction* items[] = {window->mnuEditNavigateFirst, window->mnuEditNavigatePrev,
        window->mnuEditNavigateNext, window->mnuEditNavigateLast};
    // The second pass repeats the checks after both text sources were reloaded, since a plain
    // reload could put the unmirrored texts back on the controls.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "as built" : "texts read again");
        for (int code = 1; code <= 4; ++code) {
            // Index of the text for the mirrored direction: code 1, first, mirrors to 4, last, so
            // goes is 3 and tbFirst has to show the hint of tbLast.
            const int goes = MirrorNavigationCode(code, true) - 1;
            const QString hint = text("fmNavigation", hints[goes]);
            // Without this a missing key would give an empty expected text, which an empty tool
            // tip would match.
            ASSERT_FALSE(hint.isEmpty());
            EXPECT_EQ(buttons[code - 1]->toolTip(), hint) << code;
            EXPECT_EQ(buttons[code - 1]->statusTip(), hint) << code;
            EXPECT_EQ(FindPopupItem(nav.Popup, 255 + code)->text(), popup.value(goes)) << code;
            EXPECT_EQ(items[code - 1]->text(), text("frmMain", captions[goes])) << code;
        }
        nav.LanguageChanged();
        window->LNGSource->ReloadLanguage();
    }
    doc().RightToLeftBook = true; // as the program sets it for a right-to-left language
    doc().Navigate(2, true);
    nav.PageChanged();
    const TFBDoublePage* page = doc().GetCurrentDoublePage();
    // In a right-to-left book the left page may carry the higher number, so the expected pair is
    // sorted with min and max, and it has to appear as one left-to-right run inside the Hebrew
    // caption.
    const int left = page->GetPageNumber(false);
    const int right = page->GetPageNumber(true);
    EXPECT_TRUE(nav.lab3DPage->text().contains(LeftToRightRun(
        QStringLiteral("%1+%2").arg(std::min(left, right)).arg(std::max(left, right)))))
        << nav.lab3DPage->text().toStdString();
}

TEST_F(CommandDispatch, DeleteKeyRemovesTheObjectOnlyWhereItMayAndNotInFields)
{
    newBook();
    TFBLayoutObject* frame = addPhotoFrame();
    ASSERT_NE(frame, nullptr);
    window->UpdateCommandStates(CommandGroup::All);
    ASSERT_TRUE(window->mnuObjectDelete->isEnabled());
    // The fields live on the stack with the window as parent. They are destroyed at the end of the
    // test body, before the fixture's window, and detach from it, so Qt does not delete them a
    // second time.
    QLineEdit line(window.get());
    QSpinBox spin(window.get());
    QComboBox combo(window.get());
    // Needed for lineEdit() below, which returns null for a combo box that is not editable.
    combo.setEditable(true);
    // False means the form leaves the key alone, so a field can use Delete to edit its own text.
    for (QWidget* field : std::initializer_list<QWidget*>{&line, &spin, &combo})
        EXPECT_FALSE(window->FormKeyDown(Qt::Key_Delete, field))
            << field->metaObject()->className();
    // In a spin box or an editable combo box the inner line edit can be the widget that gets the
    // key, so it has to be recognised as well.
    for (QWidget* field :
        std::initializer_list<QWidget*>{spin.findChild<QLineEdit*>(), combo.lineEdit()})
        EXPECT_FALSE(window->FormKeyDown(Qt::Key_Delete, field));
    // While the document is busy the key is refused even over the workspace with a removable
    // object selected.
    doc().Busy = 5;
    EXPECT_FALSE(window->FormKeyDown(Qt::Key_Delete, window->Image));
    doc().Busy = 0;
    window->SetCreativeModeUI(false, false);
    EXPECT_FALSE(window->FormKeyDown(Qt::Key_Delete, window->Image));
    // Neither the refusals in the fields nor the ones over the workspace may have removed or
    // deselected the frame.
    EXPECT_EQ(doc().Selected, frame);
    window->SetCreativeModeUI(true, false);
    window->UpdateCommandStates(CommandGroup::All);
    // Removal asks first, so the reply has to be ready before the key arrives.
    answers = {mrYes};
    EXPECT_TRUE(window->FormKeyDown(Qt::Key_Delete, window->Image));
    EXPECT_EQ(doc().Selected, nullptr);
    window->UpdateCommandStates(CommandGroup::All);
    EXPECT_FALSE(window->mnuObjectDelete->isEnabled());
    EXPECT_FALSE(window->FormKeyDown(Qt::Key_Delete, window->Image));
}

TEST_F(CommandDispatch, ObjectMenusFromTheSampleTemplates)
{
    newBook();
    // clpa is a clip: in no menu. pica-landscape is the standard image.
    const QList<QAction*> images = window->mnuObjectImage->actions();
    ASSERT_EQ(images.size(), 4); // standard, portrait, separator, picb
    // The standard item: its text, then its size in brackets.
    EXPECT_TRUE(images[0]->text().endsWith(u')')) << images[0]->text().toStdString();
    EXPECT_TRUE(images[0]->text().contains(QStringLiteral(" (")));
    EXPECT_EQ(images[0]->shortcut(), QKeySequence(Qt::Key_F11));
    EXPECT_TRUE(images[2]->isSeparator());
    // The tag is 256 plus the template's index among all template files, clips included: the clip
    // has index 0, the standard image index 1. The tool button carries the same tag and so adds
    // the same template.
    EXPECT_EQ(ComponentTag(images[0]), 256 + 1);
    EXPECT_EQ(ComponentTag(window->tbImage), 256 + 1);
    EXPECT_EQ(window->mnuObjectText->actions().value(0)->shortcut(), QKeySequence(Qt::Key_F12));
    // The drop-down holds every item but the standard one.
    EXPECT_EQ(window->pmnuObjectImage->actions().size(), 3);
    EXPECT_EQ(window->pmnuObjectText->actions().size(), 2); // separator, title

    // The last image item adds its own template.
    window->SetCreativeModeUI(true, false);
    window->UpdateCommandStates(CommandGroup::All);
    images.last()->trigger();
    ASSERT_NE(doc().Selected, nullptr);
    // The width tells the templates apart: 80 mm shows that the picb item added its own template
    // and not the standard one.
    EXPECT_NEAR(doc().Selected->WidthMM(), 80.0, 0.01);
    // Outside creative mode the object commands do nothing.
    window->SetCreativeModeUI(false, false);
    TFBLayoutObject* before = doc().Selected;
    // Calls the handler directly, past the state of the menu item. A new object would become the
    // selection, so an unchanged selection shows that nothing was added.
    window->mnuObjectClick(images[0]);
    EXPECT_EQ(doc().Selected, before);
}

TEST_F(CommandDispatch, ThreeHundredTemplatesAddTheChosenOne)
{
    newBook();
    const QString folder = temp.filePath(QStringLiteral("lib/objects"));
    QDir().mkpath(folder);
    for (int i = 0; i < 300; ++i) {
        // Numbers are padded to three digits so that sorting by name equals sorting by number. The
        // fourth letter is "a" throughout, so no separator joins the 300 items.
        QFile f(folder + QStringLiteral("/obja-%1.data").arg(i, 3, 10, QChar(u'0')));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Widths run from 20 to 119 and identify the template: index 299 gives 119. An index cut
        // to one byte would be 299 - 256 = 43 and give 63.
        const int width = 20 + i % 100;
        f.write(QStringLiteral("[common]\r\ntype=object\r\nsubtype=image\r\nwidth=%1\r\n"
                               "height=30\r\n[img]\r\nposition=60;60;%1;30;0\r\n")
                    .arg(width)
                    .toLatin1());
    }
    RegisterVirtualPath(QStringLiteral("libroot"), temp.filePath(QStringLiteral("lib")));
    // The menus were built from the sample edition, so they have to be built again once libroot
    // points at the folder just filled.
    window->BuildObjectMenus();
    const QList<QAction*> items = window->mnuObjectImage->actions();
    ASSERT_EQ(items.size(), 300);
    window->SetCreativeModeUI(true, false);
    window->UpdateCommandStates(CommandGroup::All);
    items[299]->trigger();
    ASSERT_NE(doc().Selected, nullptr);
    EXPECT_NEAR(doc().Selected->WidthMM(), 20 + 299 % 100, 0.01); // not the 44th template
}

TEST_F(CommandDispatch, ContextMenuFollowsTheSelectedPhoto)
{
    newBook();
    QMenu* popup = window->WorkspacePopup;
    ASSERT_NE(popup, nullptr);
    TZTPopupItemArray all;
    CollectPopupItems(popup, -1, all, 0);
    // Counts separators too, matching the 18 rows of the popup's table.
    EXPECT_EQ(all.size(), 18);
    // Without a selection nothing changes.
    const auto visibility = [&] {
        QList<bool> v;
        for (QAction* item : all)
            v << item->isVisible();
        return v;
    };
    const QList<bool> untouched = visibility();
    // WorkspacePopupShow() is the step that brings the items in line with the selection, so it is
    // called again after each change below.
    window->WorkspacePopupShow();
    EXPECT_EQ(visibility(), untouched);

    TFBLayoutObject* frame = addPhotoFrame();
    ASSERT_NE(frame, nullptr);
    window->WorkspacePopupShow();
    EXPECT_TRUE(FindPopupItem(popup, 259)->isVisible()); // cut
    EXPECT_TRUE(FindPopupItem(popup, 259)->isEnabled());
    EXPECT_FALSE(FindPopupItem(popup, 257)->isVisible()); // calendar dates
    // An empty photo frame: Clear is disabled.
    EXPECT_FALSE(FindPopupItem(popup, 258)->isEnabled());
    // Lock through the context menu locks the object and checks the item.
    FindPopupItem(popup, 262)->trigger();
    // Refreshing the object group is enough here: the lock shows in the main menu's item, while
    // the popup's own check mark waits for the next WorkspacePopupShow().
    window->UpdateCommandStates(CommandGroup::Object);
    EXPECT_TRUE(window->mnuObjectLock->isChecked());
    window->WorkspacePopupShow();
    EXPECT_TRUE(FindPopupItem(popup, 262)->isChecked());
    // Outside creative mode the editing rows hide.
    window->SetCreativeModeUI(false, false);
    window->WorkspacePopupShow();
    EXPECT_FALSE(FindPopupItem(popup, 259)->isVisible());
    EXPECT_TRUE(FindPopupItem(popup, 256)->isVisible());
}

TEST_F(CommandDispatch, UndoCaptionsNameTheLastStep)
{
    newBook();
    // The step number is the index into this list: entry 0 is blank and adding an object is step
    // 4. Splitting at the line feed leaves a carriage return on the earlier entries.
    window->UndoNames
        = QStringLiteral("\r\ncover\r\nbackground\r\nlayout\r\nadd object").split(u'\n');
    addPhotoFrame();
    window->UpdateCommandStates(CommandGroup::All);
    ASSERT_TRUE(window->mnuEditUndo->isEnabled());
    EXPECT_EQ(window->mnuEditUndo->text(), QStringLiteral("&Undo: add object"));
    // The tool tip is the caption without its mnemonic ampersand, which a tip would show
    // literally.
    EXPECT_EQ(window->tbUndo->toolTip(), QStringLiteral("Undo: add object"));
    window->tbUndo->click();
    window->UpdateCommandStates(CommandGroup::All);
    EXPECT_TRUE(window->mnuEditRedo->isEnabled());
    // The frame was the one step in the new book, so after undoing it there is something to redo
    // and nothing left to undo.
    EXPECT_FALSE(window->mnuEditUndo->isEnabled());
}

TEST_F(CommandDispatch, WorkspaceToolBarFollowsTheDocumentsTool)
{
    newBook();
    TfmWorkspaceTools& tools = *window->WorkspaceTools;
    EXPECT_TRUE(tools.isHidden());
    doc().SetTool(WorkspaceTool::Zoom);
    // The document's tool was set from outside the bar, so the change is announced by hand; the
    // flag limits it to the tool buttons. The click below covers the other direction, from the bar
    // to the document.
    window->EditorChange(ChangeFlag::ToolButtons, 0);
    EXPECT_TRUE(tools.tbFreeZoom->isChecked());
    EXPECT_FALSE(tools.tbSelect->isChecked());
    tools.tbSelect->click();
    EXPECT_EQ(doc().Tool, WorkspaceTool::Select);
    EXPECT_TRUE(tools.tbSelect->isChecked());
    EXPECT_FALSE(tools.tbFreeZoom->isChecked());
}

TEST_F(CommandDispatch, NoBookDisablesTheBookCommands)
{
    // No newBook() here: the window has to compute its states without a document.
    window->UpdateCommandStates(CommandGroup::All);
    for (QAction* item : {window->mnuEditUndo, window->mnuFileSaveAs, window->mnuFileBackup,
             window->mnuOrderOrder, window->mnuViewPreview, window->mnuViewExtrasAll})
        EXPECT_FALSE(item->isEnabled()) << item->objectName().toStdString();
    EXPECT_FALSE(window->Navigation->cbPages->isEnabled());
    window->WorkspacePopupShow(); // nothing to do, nothing fails
}

} // namespace albumen::test
