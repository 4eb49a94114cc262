// The program's own tool bars, menus and status pictures in the main window and its
// panels, the page preview, the template manager and the auto-fill wizard.

#include "ShellFixture.h"

#include "controls/ImageList.h"
#include "controls/ZTMenu.h"
#include "controls/ZTMenuColumns.h"
#include "controls/ZTMenuStyle.h"
#include "controls/ZTMessageBar.h"
#include "controls/ZTMessageBarContainer.h"
#include "controls/ZTToolBar.h"
#include "controls/ZTToolButton.h"
#include "foundation/ui/QtTranslations.h"
#include "shell/autofill/AutoFill.h"
#include "shell/library/TemplateManager.h"
#include "shell/main/StatusPanel.h"
#include "shell/panels/FmExplorer.h"
#include "shell/panels/FmImageView.h"
#include "shell/panels/FmLibrary.h"
#include "shell/panels/FmNavigation.h"
#include "shell/panels/FmWorkspaceTools.h"
#include "shell/preview/Preview.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolButton>
#include <QWidgetAction>

#include "ToolBarOrder.h"

namespace albumen::test {
namespace {

// The folder panel's own branch needs the program's folders: without them its favourite
// and options buttons leave the bar.
class ControlKit : public ShellWindowTest {
protected:
    void prepareSettings() override
    {
        RegisterVirtualPath(QStringLiteral("_explorer"), temp.filePath(QStringLiteral("explorer")),
            VirtualPathCreateFolder);
        RegisterVirtualPath(QStringLiteral("_favorites"),
            temp.filePath(QStringLiteral("explorer/favorites")), VirtualPathCreateFolder);
        // and the folder panel open, so that its bar has a width
        WriteUserIniValue(
            QStringLiteral("dialogs"), QStringLiteral("splitter1"), QStringLiteral("1;250"));
    }
};

// Every bar is the kit's, lined up in the order the windows give their buttons; buttons of
// one bar share one size, and those flagged right-aligned end at the bar's right edge.
TEST_F(ControlKit, EveryToolBarIsTheKitsWithItsButtonsInOrder)
{
    newBook();
    window->resize(1200, 800);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->SetCreativeModeUI(true, false);
    QCoreApplication::sendPostedEvents();
    const struct {
        QWidget* bar;
        QStringList names;
    } bars[] = {
        {window->ToolBar,
            QStringList{"tbNew", "tbOpen", "tbSave", "tbSep1", "tbUndo", "tbRedo", "tbSep2",
                "tbAutoFill", "tbImage", "tbText", "tbSep3", "tbObjectCut", "tbObjectCopy",
                "tbObjectPaste", "tbObjectDelete", "tbSep4", "tbPreview", "tbSep5", "tbOrder",
                "tbSep6", "tbHelp"}},
        {window->WorkspaceTools->Toolbar,
            QStringList{"tbSelect", "tbFreeZoom", "", "tbZoomFit", "tbZoomLeft", "tbZoomRight",
                "tbOptions"}},
        {window->Navigation->ToolBar,
            QStringList{"tbFirst", "tbPrev", "lab3DPage", "tbNext", "tbLast", "tbSep1",
                "tbMoveLeft", "tbMoveRight", "tbSep2", "tbAdd", "tbDelete", "lab3DPages", "cbPages",
                "tbOptions"}},
        {window->Images->ToolBar, QStringList{"tbInsert", "", "tbSize", "tbSort", "tbOptions"}},
        {window->Explorer->ToolBar, QStringList{"tbFavorite", "tbExplorer", "tbOptions"}},
        {window->Lib->Toolbar,
            window->Lib->tbDownload->isVisible()
                ? QStringList{"tbInsert", "", "tbSave", "tbDelete", "tbManage", "tbSep2",
                    "tbDownload"}
                : QStringList{"tbInsert", "", "tbSave", "tbDelete", "tbManage"}},
    };
    for (const auto& b : bars) {
        SCOPED_TRACE(b.bar ? b.bar->parentWidget()->objectName().toStdString() : "none");
        auto* bar = qobject_cast<TZTToolBar*>(b.bar);
        ASSERT_NE(bar, nullptr);
        bar->ArrangeButtons();
        EXPECT_EQ(ToolBarOrder(bar), b.names);
    }
    // The main window's buttons are 33 x 32 from (1, 2) on; the logo's room stays free.
    EXPECT_EQ(window->tbNew->geometry(), QRect(1, 2, 33, 32));
    EXPECT_EQ(window->tbOpen->geometry(), QRect(34, 2, 33, 32));
    EXPECT_FALSE(window->tbNew->icon().isNull());
    // Right-aligned: the options of the panels end at the bar's right edge.
    for (QWidget* options : {static_cast<QWidget*>(window->WorkspaceTools->tbOptions),
             static_cast<QWidget*>(window->Navigation->tbOptions),
             static_cast<QWidget*>(window->Explorer->tbOptions)}) {
        EXPECT_EQ(options->geometry().right(), options->parentWidget()->width() - 2)
            << options->parentWidget()->parentWidget()->objectName().toStdString();
    }
    // The caption of the double page fills the room between the two button groups.
    EXPECT_EQ(
        window->Navigation->lab3DPage->geometry().right() + 1, window->Navigation->tbNext->x());
    // Leaving creative mode takes the object buttons off the bar and closes the gap.
    window->SetCreativeModeUI(false, false);
    EXPECT_TRUE(window->tbObjectCut->isHidden());
    EXPECT_EQ(window->tbPreview->x(), window->tbAutoFill->geometry().right() + 1 + 8);
}

class ControlKitRightToLeft : public ControlKit {
protected:
    void prepareSettings() override
    {
        ControlKit::prepareSettings();
        WriteUserIniValue(
            QStringLiteral("common"), QStringLiteral("language"), QStringLiteral("HEBREW"));
    }
    // Qt's Hebrew texts turn the whole application right to left: they go with the test.
    void TearDown() override
    {
        ControlKit::TearDown();
        InstallQtTranslations(QStringLiteral("ENGLISH"));
    }
};

// Right to left the bars keep their row as built (the window's mirroring does not reach
// them; the navigation exchanges hints and commands instead), and the logo keeps the
// right end of the main bar.
TEST_F(ControlKitRightToLeft, ToolBarsKeepTheirRow)
{
    newBook();
    window->resize(1200, 800);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(window->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(window->tbNew->geometry(), QRect(1, 2, 33, 32));
    EXPECT_EQ(window->tbOpen->x(), 34);
    TfmNavigation* navigation = window->Navigation;
    EXPECT_LT(navigation->tbFirst->x(), navigation->tbLast->x());
    EXPECT_EQ(navigation->tbOptions->geometry().right(), navigation->ToolBar->width() - 2);
    EXPECT_EQ(navigation->lab3DPage->geometry().right() + 1, navigation->tbNext->x());
}

TEST_F(ControlKit, DialogToolBarsAreTheKitsToo)
{
    newBook();
    {
        TfrmPreview preview(*window->Document());
        preview.show();
        ASSERT_NE(qobject_cast<TZTToolBar*>(preview.ToolBar), nullptr);
        EXPECT_EQ(ToolBarOrder(preview.ToolBar),
            (QStringList{"tbFirst", "tbPrev", "tbSep5", "tbNext", "tbLast"}));
        EXPECT_EQ(preview.tbFirst->size(), QSize(33, 32));
    }
    {
        TfrmTemplateManager manager(*window->Document());
        EXPECT_EQ(ToolBarOrder(manager.ToolBar1),
            (QStringList{"tbCatNew", "tbCatDelete", "tbCatRename", "", "tbCatUp", "tbCatDown"}));
        // the download and the divider before the delete button only where packages are
        // offered
        EXPECT_EQ(ToolBarOrder(manager.ToolBar2),
            manager.tbItemDownload->isVisible()
                ? (QStringList{"tbItemHideShow", "tbSep2", "tbItemDelete", "", "tbItemDownload"})
                : (QStringList{"tbItemHideShow", "tbItemDelete", ""}));
    }
    {
        TfrmAutoFill wizard(window->Document());
        EXPECT_EQ(ToolBarOrder(wizard.ToolBar),
            (QStringList{"tbUnSelect", "", "tbSize", "tbSort", "tbOptions"}));
    }
}

// The main window's menus take the flat look while XPMenu is active and lose it when it is
// switched off; popups built at run time (the workspace's, the navigation's) are hooked.
TEST_F(ControlKit, MenusAreOwnerDrawnWhileXPMenuIsActive)
{
    ASSERT_NE(window->XPMenu, nullptr);
    EXPECT_EQ(window->XPMenu->objectName(), QStringLiteral("XPMenu"));
    EXPECT_TRUE(window->XPMenu->Active());
    TZTMenuStyle* look = window->XPMenu->Style();
    EXPECT_EQ(window->menuBar()->style(), look);
    EXPECT_EQ(window->mnuEditPages->style(), look);
    EXPECT_EQ(window->WorkspacePopup->style(), look);
    // Built again at run time (a language change does that): hooked again.
    window->BuildWorkspacePopup();
    EXPECT_EQ(window->WorkspacePopup->style(), look);
    window->Navigation->LanguageChanged();
    EXPECT_EQ(window->Navigation->Popup->style(), look);

    // The drawing itself: the first item of the File menu shows the tinted glyph column.
    QMenu* file = window->menuBar()->actions().value(0)->menu();
    ASSERT_NE(file, nullptr);
    const auto glyphColumn = [file] {
        const QImage image = file->grab().toImage();
        const QRect first = file->actionGeometry(file->actions().value(0));
        return image.pixelColor(first.left() + 2, first.top() + 2).rgb();
    };
    EXPECT_EQ(glyphColumn(), look->Colors().glyphColumn.rgb());
    window->XPMenu->SetActive(false);
    EXPECT_NE(window->menuBar()->style(), look);
    EXPECT_NE(file->style(), look);
    EXPECT_NE(glyphColumn(), look->Colors().glyphColumn.rgb());
}

// A product of seventeen page counts: the 5th, 11th and 17th start new columns of Edit >
// Pages, and a click in a column chooses that count.
TEST_F(ControlKit, SeventeenPageCountsBreakIntoColumns)
{
    newBook();
    TFBEdit* document = window->Document();
    QStringList counts;
    for (int i = 0; i < 17; ++i)
        counts << QString::number(24 + 2 * i);
    document->AllowedPageCounts = counts;
    window->ProjectLoaded();
    auto* columns = window->mnuEditPages->findChild<TZTMenuColumns*>();
    ASSERT_NE(columns, nullptr);
    EXPECT_EQ(columns->ColumnCount(), 4);
    const QSize cell = columns->ItemRect(0).size();
    const struct {
        int item, column;
    } starts[] = {{4, 1}, {10, 2}, {16, 3}};
    for (const auto& s : starts)
        EXPECT_EQ(columns->ItemRect(s.item).topLeft(), QPoint(cell.width() * s.column, 0))
            << s.item;
    // The page-count items themselves stay in the menu for the commands that find them.
    const QList<QAction*> items = window->mnuEditPages->actions();
    EXPECT_EQ(items.value(kPageCountItemsOffset)->property("pagecount").toString(), "24");
    EXPECT_FALSE(items.value(kPageCountItemsOffset)->isVisible());
    // Fewer counts show as one plain column again.
    document->AllowedPageCounts = counts.mid(0, 6);
    window->ProjectLoaded();
    EXPECT_EQ(window->mnuEditPages->findChild<TZTMenuColumns*>(), nullptr);
    EXPECT_TRUE(window->mnuEditPages->actions().value(kPageCountItemsOffset)->isVisible());
}

// Status panels and tip bars show pictures of their own strip, not cells of the menus'.
TEST_F(ControlKit, StatusAndTipBarPicturesComeFromTheirOwnStrip)
{
    ASSERT_EQ(window->StatusImages->Count(), 7);
    for (int i = 0; i < 7; ++i) {
        const QImage cell = window->StatusImages->Image(i);
        EXPECT_FALSE(cell.isNull()) << i;
        for (int other = 0; other < window->MenuImages->Count(); ++other)
            EXPECT_NE(cell, window->MenuImages->Image(other)) << i << " " << other;
    }
    EXPECT_EQ(window->MessageBar->ImageList, window->StatusImages.get());
    newBook();
    window->MessageBar->Clear();
    window->ShowTipBar(QStringLiteral("spine"), 21);
    ASSERT_EQ(window->MessageBar->GetBarCount(), 1);
    EXPECT_EQ(window->MessageBar->Bar(0)->ImageIndex(), 6);
    window->MessageBarClick(window->MessageBar->Bar(0));
    EXPECT_EQ(events.value(0), QStringLiteral("tip 4 tip_spine")); // the header stays 21 - 17
}

} // namespace
} // namespace albumen::test
