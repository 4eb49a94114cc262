// The template library panel and its insert dialog on the sample edition.

#include "../main/ShellFixture.h"

#include "controls/ZTToolBar.h"
#include "controls/ZTToolButton.h"
#include "controls/templates/TemplateBox.h"
#include "document/pages/FBDoublePage.h"
#include "document/pages/FBSinglePage.h"
#include "platform/imageview/ImageView.h"
#include "shell/panels/FmLibrary.h"
#include "shell/panels/TemplateInsert.h"
#include "shell/photos/WorkspaceDrops.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>

#include <algorithm>

namespace albumen::test {

namespace {

// Two captions split by a semicolon: the first is the prefix of the numbered range items, the
// second stands for the last page, so a 24-page book ends in "Page 23", "Last page".
const QString kLimit = QStringLiteral("Page;Last page");

// Chosen is a position in Modes, not a mode number: a single-page template on the first page
// offers {1, 2} and expects 0, although mode 0 is not in that list. It is -1 where nothing is
// offered, and also where a double-page template has both modes 3 and 4 to pick from.
TEST(TemplateInsertOffer, ModesFollowTheTemplateTheLayoutAndThePageKind)
{
    // The first three fields are the input: whether the template covers a single page, the book's
    // layout number and the kind of the current double page. The last two are the expected offer.
    struct Case {
        bool single;
        int layout;
        int kind;
        QList<int> modes;
        int chosen;
    };
    // On layout 0 the first page drops the left-page mode 0 and the last page drops the right-page
    // mode 1, since each stands on one side only. Layout 1 offers mode 5 for those two kinds but
    // acts like layout 0 on a middle double page. A cover offers nothing.
    const Case cases[] = {
        {true, 0, dpMiddle, {0, 1, 2}, 0},
        {true, 0, dpFirst, {1, 2}, 0},
        {true, 0, dpLast, {0, 2}, 0},
        {true, 0, dpCover, {}, -1},
        {true, 1, dpFirst, {5, 2}, 0},
        {true, 1, dpLast, {5, 2}, 0},
        {true, 1, dpMiddle, {0, 1, 2}, 0},
        {true, 1, dpCover, {}, -1},
        {true, 2, dpMiddle, {5, 6}, 0},
        {true, 3, dpFirst, {5, 6}, 0},
        {false, 0, dpMiddle, {3, 4}, -1},
        {false, 0, dpFirst, {4}, 0},
        {false, 1, dpLast, {4}, 0},
    };
    for (const Case& c : cases) {
        const TTemplateInsertOffer offer
            = TemplateInsertOffer(c.single, QStringLiteral("layout"), c.layout, c.kind, 24, kLimit);
        // The order of the modes is compared too, because the dialog's type chooser is indexed by
        // it.
        EXPECT_EQ(offer.Modes, c.modes) << c.single << " " << c.layout << " " << c.kind;
        EXPECT_EQ(offer.Chosen, c.chosen) << c.single << " " << c.layout << " " << c.kind;
    }
}

// The items decide what an index in the range choosers means, so their count and both ends are
// pinned down: item i of a single-page template is page i + 1.
TEST(TemplateInsertOffer, RangeItemsOfSingleAndDoublePages)
{
    const TTemplateInsertOffer single
        = TemplateInsertOffer(true, QStringLiteral("background"), 0, dpMiddle, 24, kLimit);
    ASSERT_EQ(single.Items.size(), 24);
    EXPECT_EQ(single.Items.front(), QStringLiteral("Page 1"));
    EXPECT_EQ(single.Items[22], QStringLiteral("Page 23"));
    EXPECT_EQ(single.Items.back(), QStringLiteral("Last page"));
    EXPECT_FALSE(single.HideMirror);
    // Only the template type differs from the call above: mirroring is open to a background and
    // hidden for a layout.
    EXPECT_TRUE(
        TemplateInsertOffer(true, QStringLiteral("layout"), 0, dpMiddle, 24, kLimit).HideMirror);

    const TTemplateInsertOffer twin
        = TemplateInsertOffer(false, QStringLiteral("layout"), 0, dpMiddle, 24, kLimit);
    // Double-page items name the even page that starts each pair, page 2 * (i + 1). With 24 pages
    // that gives 2 to 22, which is 11 items; pages 1 and 24 have no partner and are left out.
    ASSERT_EQ(twin.Items.size(), 11);
    EXPECT_EQ(twin.Items.front(), QStringLiteral("Page 2"));
    EXPECT_EQ(twin.Items.back(), QStringLiteral("Page 22"));
    EXPECT_TRUE(twin.DoublePage);
}

// Turns a chosen mode and two range indexes into page numbers. The page numbers 10 and 11 passed
// in below are the left and right page of the current double page.
TEST(TemplateInsertRequest, EachModeFillsItsPagesAndLists)
{
    TZTTemplate layout;
    layout.TemplateType = QStringLiteral("layout");
    layout.FileName = QStringLiteral("{layout}\\lt.data");
    // Here from and to are positions in the range choosers, counted from 0, while first and last
    // are the expected page numbers, counted from 1.
    struct Case {
        int mode, from, to, first, last;
        bool steps;
    };
    // Modes 0, 3 and 5 take the left page number 10, and mode 1 takes 11. Modes 2 and 6 add one to
    // each index, so 3 to 7 becomes pages 4 to 8. Mode 4 counts in pairs, 2 * (index + 1), so 1 to
    // 3 also becomes 4 to 8. Only modes 3 and 4 advance by double pages.
    const Case cases[] = {
        {0, 0, 0, 10, 10, false},
        {1, 0, 0, 11, 11, false},
        {2, 3, 7, 4, 8, false},
        {3, 0, 0, 10, 10, true},
        {4, 1, 3, 4, 8, true},
        {5, 0, 0, 10, 10, false},
        {6, 0, 23, 1, 24, false},
    };
    for (const Case& c : cases) {
        const TZTAutoFillData r
            = TemplateInsertRequest(c.mode, c.from, c.to, 10, 11, 2, false, false, layout);
        EXPECT_EQ(r.FirstPage, c.first) << c.mode;
        EXPECT_EQ(r.LastPage, c.last) << c.mode;
        EXPECT_EQ(r.DoublePageSteps, c.steps) << c.mode;
        EXPECT_EQ(r.LastPage - r.FirstPage + 1, c.last - c.first + 1);
        // The template's file goes into the list that matches its type and the other list stays
        // empty, so a layout fill cannot touch backgrounds.
        EXPECT_EQ(r.Layouts, QStringList{layout.FileName});
        EXPECT_TRUE(r.Backgrounds.isEmpty());
        EXPECT_EQ(r.Side, 2);
        EXPECT_EQ(r.ProgressBy, 1);
    }
    TZTTemplate background = layout;
    background.TemplateType = QStringLiteral("background");
    // Both mirror flags are set, which gives 3; the dialog test below gets 1 from the horizontal
    // one alone, so the two add up without overlapping.
    const TZTAutoFillData r = TemplateInsertRequest(0, 0, 0, 2, 3, 0, true, true, background);
    EXPECT_EQ(r.Mirror, 3);
    EXPECT_EQ(r.Backgrounds, QStringList{background.FileName});
    EXPECT_TRUE(r.Layouts.isEmpty());
}

using TemplateInsertDialog = ShellWindowTest;

// The dialog is driven without being shown: its choosers, buttons and result can be set and read
// directly, so no event loop is needed here.
TEST_F(TemplateInsertDialog, ToBeforeFromSwapsAndAnEmptyRangeKeepsOkDisabled)
{
    TZTTemplate entry;
    entry.SinglePage = true;
    entry.TemplateType = QStringLiteral("background");
    TfrmTemplateInsert dialog(
        nullptr, QStringLiteral("Backgrounds"), entry, 0, dpMiddle, 24, 10, 11);
    EXPECT_EQ(dialog.cbType->count(), 3);
    EXPECT_EQ(dialog.cbLimitFrom->count(), 24);
    EXPECT_FALSE(dialog.cbLimitFrom->isEnabled());
    // Index 2 is mode 2, the range, because this offer is {0, 1, 2}. The range choosers are
    // enabled only once it is picked.
    dialog.cbType->setCurrentIndex(2);
    EXPECT_TRUE(dialog.cbLimitFrom->isEnabled());
    dialog.cbLimitFrom->setCurrentIndex(9);
    // Index 4 lies before the 9 in the other chooser, so the dialog exchanges the two. The request
    // below then runs from page 5 to page 10 and never backwards.
    dialog.cbLimitTo->setCurrentIndex(4);
    EXPECT_EQ(dialog.cbLimitFrom->currentIndex(), 4);
    EXPECT_EQ(dialog.cbLimitTo->currentIndex(), 9);
    dialog.chkbMirrorH->setChecked(true);
    dialog.btOK->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Request().FirstPage, 5);
    EXPECT_EQ(dialog.Request().LastPage, 10);
    EXPECT_EQ(dialog.Request().Mirror, 1);

    // A double-page template on a book of four pages has no range item: OK must not
    // request page 0.
    entry.SinglePage = false;
    TfrmTemplateInsert shortBook(nullptr, QString(), entry, 0, dpFirst, 3, 1, 2);
    EXPECT_EQ(shortBook.cbType->currentData().toInt(), 4);
    EXPECT_EQ(shortBook.cbLimitFrom->count(), 0);
    // An empty chooser has index -1, and the pair rule 2 * (index + 1) would turn that into page
    // 0.
    EXPECT_FALSE(shortBook.btOK->isEnabled());
    // isHidden tells whether the widget itself was hidden. isVisible would be false for every
    // widget here, as the dialog is never shown.
    EXPECT_TRUE(shortBook.cbSkip->isHidden());
    EXPECT_TRUE(shortBook.chkbMirrorH->isHidden());
}

// Opens the shell window with library settings of its own; the tests below depend on both keys,
// thumbtitle for the captions and toolbar for the tool bar being there.
class LibraryPanel : public ShellWindowTest {
protected:
    void prepareSettings() override
    {
        // The edition's configuration with the library keys.
        writeConfiguration("[library]\r\nthumbtitle=3\r\ntoolbar=1\r\n");
    }
    void TearDown() override
    {
        ShellWindowTest::TearDown();
        ResetConfiguration();
    }
    // Looks the panel up by its object name. findChild gives null if no child has that name and
    // type, which the first test checks.
    TfmLibrary* lib() { return window->findChild<TfmLibrary*>(QStringLiteral("Lib")); }
};

TEST_F(LibraryPanel, TabsFollowTheDoublePageAndTheEmptyPanelShowsWithoutBook)
{
    TfmLibrary* panel = lib();
    ASSERT_NE(panel, nullptr);
    panel->UpdateTabs();
    EXPECT_FALSE(panel->NoLibrary->isHidden());
    EXPECT_TRUE(panel->PageControl->isHidden());

    newBook();
    TFBEdit* edit = window->Document();
    // Which of the two double pages is the cover is read from its Kind instead of being assumed.
    // UpdateTabs has to follow each Navigate for the tabs to match the new double page.
    for (int index : {0, 1}) {
        edit->Navigate(index, false);
        panel->UpdateTabs();
        const bool cover = edit->GetCurrentDoublePage()->Kind == dpCover;
        EXPECT_EQ(panel->PageControl->isTabVisible(0), cover) << index;
        EXPECT_EQ(panel->PageControl->isTabVisible(1), !cover) << index;
        EXPECT_EQ(panel->PageControl->isTabVisible(2), !cover) << index;
        EXPECT_TRUE(panel->NoLibrary->isHidden());
    }
    // captions on covers and backgrounds only (thumbtitle 3)
    EXPECT_TRUE(panel->Tab(0).Box->CaptionVisible());
    EXPECT_EQ(panel->Tab(1).Box->CaptionHeight(), 14);
    EXPECT_FALSE(panel->Tab(2).Box->CaptionVisible());
    EXPECT_EQ(panel->Tab(2).Box->CaptionHeight(), 0);
    EXPECT_EQ(panel->PageControl->tabText(0), QStringLiteral("Cover"));
}

// The tool bar's buttons are pictures only: each shows its own, so the bar under the
// panel's header is no empty strip.
TEST_F(LibraryPanel, ToolBarButtonsShowTheirPictures)
{
    newBook();
    TfmLibrary* panel = lib();
    panel->UpdateTabs();
    ASSERT_FALSE(panel->Toolbar->isHidden());
    QList<QImage> pictures;
    for (QAction* action :
        {panel->tbInsert, panel->tbSave, panel->tbDelete, panel->tbManage, panel->tbDownload}) {
        TZTToolButton* button = ToolButtonOf(panel->Toolbar, action);
        ASSERT_NE(button, nullptr) << action->objectName().toStdString();
        // The picture is compared by its pixels, not by the icon object, so two buttons that load
        // the same image under different names would be caught as well.
        const QImage picture = button->icon().pixmap(16, 16).toImage();
        EXPECT_FALSE(picture.isNull()) << action->objectName().toStdString();
        EXPECT_FALSE(pictures.contains(picture)) << action->objectName().toStdString();
        pictures << picture;
    }
}

TEST_F(LibraryPanel, SampleCategoriesFillTheChoosersAndLibraryTemplatesCannotBeDeleted)
{
    newBook();
    TfmLibrary* panel = lib();
    TFBEdit* edit = window->Document();
    edit->Navigate(1, false);
    panel->UpdateTabs();
    // All three tabs are checked although the cover tab is hidden on this double page: the
    // choosers and boxes are filled whether or not their tab is visible.
    for (int i = 0; i < 3; ++i) {
        EXPECT_GT(panel->Tab(i).Combo->count(), 0) << i;
        EXPECT_GT(panel->Tab(i).Box->ThumbCount(), 0) << i;
    }
    panel->PageControl->setCurrentIndex(2);
    TTemplateBox* box = panel->CurrentBox();
    ASSERT_EQ(box, panel->Tab(2).Box);
    EXPECT_FALSE(panel->tbInsert->isEnabled());
    // Inserting needs a selected thumbnail, so the button's state changes with this line. Deleting
    // stays off even then, because the selected template belongs to the library.
    box->Thumb(0)->Select(Qt::NoModifier);
    EXPECT_TRUE(panel->tbInsert->isEnabled());
    EXPECT_FALSE(panel->tbDelete->isEnabled());
    EXPECT_NE(panel->DragKindOf(box), 0);

    // keep selection: the chooser keeps its category after a reload
    QComboBox* combo = panel->Tab(2).Combo;
    // With one category, index 0 would be expected after either reload and nothing would be
    // proved. With two or more, true keeps index 1 and false goes back to the first category.
    if (combo->count() > 1) {
        combo->setCurrentIndex(1);
        panel->LoadAllGroups(true);
        EXPECT_EQ(combo->currentIndex(), 1);
        panel->LoadAllGroups(false);
        EXPECT_EQ(combo->currentIndex(), 0);
    }
}

TEST_F(LibraryPanel, LayoutOverARangeIsOneUndoStep)
{
    newBook();
    TfmLibrary* panel = lib();
    TFBEdit* edit = window->Document();
    edit->Navigate(1, false);
    panel->UpdateTabs();
    TTemplateBox* box = panel->Tab(2).Box;
    ASSERT_GT(box->ThumbCount(), 1);
    TZTTemplate* entry = box->Thumb(1)->Template();
    if (!entry->SinglePage)
        GTEST_SKIP() << "the sample's second layout is a double-page one";
    // One signature for each page number that has a page. The lists are compared by position,
    // where position i is page i + 1 as long as no number is skipped.
    auto signatures = [edit] {
        QStringList list;
        for (int page = 1; page <= edit->GetPageCount(); ++page)
            if (TFBSinglePage* p = edit->AutoFillPageByNumber(page))
                list << p->GetLayoutSignature();
        return list;
    };
    const QStringList before = signatures();
    // Mode 2 with indexes 1 to 5 asks for pages 2 to 6, which are positions 1 to 5 of the
    // signature lists. The left and right page numbers are 0 since a range does not use them.
    TZTAutoFillData request = TemplateInsertRequest(2, 1, 5, 0, 0, 0, false, false, *entry);
    ASSERT_TRUE(panel->RunTemplateFill(request));
    const QStringList after = signatures();
    ASSERT_EQ(after.size(), before.size());
    EXPECT_NE(after, before);
    for (int i = 0; i < after.size(); ++i)
        if (i < 1 || i > 5) {
            EXPECT_EQ(after[i], before[i]) << "page " << i + 1;
        }
    // A single Undo has to bring back all the pages at once; one step per page would leave most of
    // the range filled.
    edit->Undo();
    EXPECT_EQ(signatures(), before);
    // The progress callback must not outlive the fill.
    EXPECT_FALSE(edit->OnProgress);
}

// "Left page", "right page" and the side filter mean the page the person sees on that side,
// in a book read either way: read from right to left, the facing pages' numbers and the
// first and last pages' sides are the other way round.
TEST_F(LibraryPanel, TheInsertDialogsSidesAreTheSidesShown)
{
    newBook();
    TfmLibrary* panel = lib();
    TFBEdit* edit = window->Document();
    edit->Navigate(2, false);
    panel->UpdateTabs();
    TTemplateBox* box = panel->Tab(2).Box;
    ASSERT_GT(box->ThumbCount(), 1);
    TZTTemplate* entry = box->Thumb(1)->Template();
    if (!entry->SinglePage)
        GTEST_SKIP() << "the sample's second layout is a double-page one";
    // every page of double pages 1 to 3 with the side it is shown on
    const auto pages = [edit] {
        std::vector<std::pair<TFBSinglePage*, char>> list;
        const QRect whole = edit->View()->BitmapRectRounded();
        for (int d = 1; d <= 3; ++d) {
            TFBDoublePage* page = edit->DoublePages[std::size_t(d)].get();
            edit->Navigate(d, false);
            for (int side = 0; side < 2; ++side) {
                QRect shown;
                page->Page(side)->GetScreenRect(nullptr, shown);
                if (!shown.isEmpty())
                    list.emplace_back(
                        page->Page(side), shown.center().x() < whole.center().x() ? 'L' : 'R');
            }
        }
        return list;
    };
    struct Case {
        int doublePage;
        int mode; // 0 left page, 1 right page, 2 range of pages
        int skip; // 1 left pages only, 2 right pages only
        char side; // the side of every page that takes the template
    };
    const Case cases[] = {
        {2, 0, 0, 'L'}, {2, 1, 0, 'R'}, {2, 2, 1, 'L'}, {2, 2, 2, 'R'},
        {1, 0, 0, 'L'}, // the first page, where it is shown on the left
        {1, 1, 0, 'R'}, // and where it is shown on the right
    };
    for (const bool rightToLeft : {false, true}) {
        edit->RightToLeftBook = rightToLeft;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                << (rightToLeft ? "right to left" : "left to right") << ", double page "
                << c.doublePage << ", mode " << c.mode << ", skip " << c.skip);
            // Taken again for every case, after the reading direction is set, as the sides depend
            // on it.
            const auto shown = pages();
            std::vector<QString> before;
            for (const auto& [page, side] : shown)
                before.push_back(page->GetLayoutSignature());
            // Collecting the pages moved the view, and the dialog's left and right page are those
            // of the current double page.
            edit->Navigate(c.doublePage, false);
            bool offered = false;
            // ShowTemplateInsert blocks in the dialog's own event loop, so the answers are queued
            // beforehand and run once it is open. The captured locals stay alive because the call
            // returns only after the dialog closes. The ASSERT inside leaves just this lambda, not
            // the test.
            QTimer::singleShot(0, [&] {
                auto* dialog = qobject_cast<TfrmTemplateInsert*>(QApplication::activeModalWidget());
                ASSERT_NE(dialog, nullptr);
                // findData gives -1 for a mode that is not offered. The dialog must still be
                // closed, or the modal call would never return.
                const int at = dialog->cbType->findData(c.mode);
                offered = at >= 0;
                if (!offered) {
                    dialog->btCancel->click();
                    return;
                }
                dialog->cbType->setCurrentIndex(at);
                // Indexes 0 to 4 stand for pages 1 to 5. They matter to the range mode only; for
                // the left and right page modes they are set but have no bearing on the result.
                dialog->cbLimitFrom->setCurrentIndex(0);
                dialog->cbLimitTo->setCurrentIndex(4);
                dialog->cbSkip->setCurrentIndex(c.skip);
                dialog->btOK->click();
            });
            TZTAutoFillData request;
            const bool accepted
                = ShowTemplateInsert(*edit, QStringLiteral("Layouts"), *entry, request);
            // True if the case's double page has a page shown on the wanted side. A first page
            // stands alone, so for double page 1 the answer flips with the reading direction.
            const bool onThatSide = std::any_of(shown.begin(), shown.end(), [&](const auto& p) {
                return p.first->DoublePage == edit->DoublePages[std::size_t(c.doublePage)].get()
                    && p.second == c.side;
            });
            // a mode is offered exactly where the double page has a page on its side
            EXPECT_EQ(offered, c.mode == 2 || onThatSide);
            // Nothing was filled after a cancel, so the Undo at the end of the loop must be
            // skipped too; it would take back some earlier step.
            if (!accepted)
                continue;
            ASSERT_TRUE(panel->RunTemplateFill(request));
            int changed = 0;
            // The page pointers were taken before the fill and are read again here, so the fill
            // has to change the pages in place.
            for (size_t i = 0; i < shown.size(); ++i)
                if (shown[i].first->GetLayoutSignature() != before[i]) {
                    ++changed;
                    EXPECT_EQ(shown[i].second, c.side)
                        << "page " << shown[i].first->GetPageNumber() << " took the template";
                }
            // (the first page of a new book may have that layout already)
            if (c.doublePage != 1) {
                EXPECT_GT(changed, 0);
            }
            // Puts the pages back, so that the next case starts from the same layouts.
            edit->Undo();
        }
    }
}

TEST_F(LibraryPanel, ALayoutDroppedOnTheWorkspacePageIsApplied)
{
    newBook();
    TfmLibrary* panel = lib();
    TFBEdit* edit = window->Document();
    auto* drops = window->findChild<TWorkspaceDrops*>();
    ASSERT_NE(drops, nullptr);
    edit->Navigate(1, false);
    panel->UpdateTabs();
    TTemplateBox* box = panel->Tab(2).Box;
    ASSERT_GT(box->ThumbCount(), 1);
    TFBDoublePage* current = edit->GetCurrentDoublePage();
    const QString before
        = current->LeftPage->GetLayoutSignature() + current->RightPage->GetLayoutSignature();

    // nothing is applied where the workspace showed no place for it
    box->Thumb(1)->Select(Qt::NoModifier);
    // A drag kind is set, so the refusal below comes from the missing hover target and not from a
    // missing drag.
    edit->SetDragKind(std::uint8_t(panel->DragKindOf(box)));
    edit->HoverObject = nullptr;
    edit->HoverSpecial = 0;
    EXPECT_FALSE(drops->TemplateDragDrop());
    EXPECT_EQ(
        current->LeftPage->GetLayoutSignature() + current->RightPage->GetLayoutSignature(), before);

    // the workspace shows the right page's background as the drop target; the sample's
    // first layouts may be the very one the page has, so the drops go on until one changes the page
    auto signature = [edit] {
        TFBDoublePage* d = edit->GetCurrentDoublePage();
        return d->LeftPage->GetLayoutSignature() + d->RightPage->GetLayoutSignature();
    };
    bool changed = false;
    // A drop that leaves the page as it was still has to report true; only the change of signature
    // ends the loop. Page and background are fetched anew each round instead of being kept across
    // a drop.
    for (int i = 0; i < box->ThumbCount() && !changed; ++i) {
        box->Thumb(i)->Select(Qt::NoModifier);
        edit->SetDragKind(std::uint8_t(panel->DragKindOf(box)));
        current = edit->GetCurrentDoublePage();
        edit->HoverSpecial = 0;
        edit->HoverObject = current->RightPage->GetBackground();
        ASSERT_NE(edit->HoverObject, nullptr);
        const QString previous = signature();
        EXPECT_TRUE(drops->TemplateDragDrop()) << i;
        // Ends the simulated drag, so that no hover target from before the drop is carried into
        // the next round.
        edit->SetDragKind(0);
        edit->HoverObject = nullptr;
        changed = signature() != previous;
    }
    EXPECT_TRUE(changed);
}

} // namespace
} // namespace albumen::test
