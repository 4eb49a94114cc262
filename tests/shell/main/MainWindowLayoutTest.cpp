// The main window's settings, layout and page-count items, on the sample edition.

#include "ShellFixture.h"

#include "controls/SplitterEx.h"
#include "controls/ZTMessageBar.h"
#include "controls/ZTMessageBarContainer.h"
#include "document/objects/FBObjectIni.h"
#include "document/pages/FBDoublePage.h"
#include "document/pages/FBSinglePage.h"
#include "foundation/ui/Language.h"
#include "foundation/ui/Progress.h"
#include "shell/main/Plugins.h"
#include "shell/main/StatusPanel.h"

#include <QPainter>

#include <QActionGroup>
#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QMenu>
#include <QToolButton>

namespace albumen::test {
namespace {

// Checks the main window by what it leaves behind: checked menu actions, panel widths, message
// bars, stored ini values, and the questions and events the fixture records. The layout fixtures
// write their ini values in prepareSettings, and their tests then compare the window built from
// those values with what SaveWindowLayout stores. The MainWindowBook tests each open a book with
// newBook before they touch the document. Plain tests cover the column-break and width helpers and
// a status panel without any window. Plugins and the progress window outlive a call, so the tests
// that use them also remove them.
TEST(PageCountItems, ColumnsBreakOnlyFromSixteenCounts)
{
    const auto starts = [](int count) {
        std::vector<int> items; // 1-based page-count items that start a column
        // The loop below reads one flag per item, so the vector needs at least count entries; for
        // a count of 0 it is not read at all.
        const std::vector<bool> breaks = PageCountColumnBreaks(count);
        for (int i = 0; i < count; ++i)
            if (breaks[std::size_t(i)])
                items.push_back(i + 1);
        return items;
    };
    // After the first break at item n the next ones follow every n + 1 items: 5, 11, 17, which
    // makes columns of 4, 6, 6 and 1 items. With 16 counts the one break at item 8 leaves columns
    // of 7 and 9.
    EXPECT_EQ(starts(17), (std::vector<int>{5, 11, 17})); // n = 17 div 3 = 5
    EXPECT_EQ(starts(16), (std::vector<int>{8})); // n = 8
    EXPECT_EQ(starts(15), std::vector<int>{});
    EXPECT_EQ(starts(0), std::vector<int>{});
}

TEST(LeftPanelWidth, StoredWidthsAreKeptToTheDragLimits)
{
    // Numbers outside the limits move to the nearer one, 185 or 400. Text that is no number, the
    // empty string included, gives the fallback passed in, here 190, which differs from both
    // limits so that the two outcomes can be told apart.
    const struct {
        const char* stored;
        int width;
    } cases[] = {{"250", 250}, {"9999", 400}, {"0", 185}, {"-40", 185}, {"", 190}, {"wide", 190}};
    for (const auto& c : cases)
        EXPECT_EQ(ClampLeftPanelWidth(QString::fromLatin1(c.stored), 190), c.width) << c.stored;
}

// Puts a complete stored layout in place before the window reads it. The two values that vary are
// members, so a derived fixture can set them and then call this prepareSettings.
class LayoutFromSettings : public ShellWindowTest {
protected:
    void prepareSettings() override
    {
        const QString d = QStringLiteral("dialogs");
        WriteUserIniValue(d, QStringLiteral("splitter1"), splitter1);
        // A splitter value is "open;width": 1 for a shown panel, 0 for a collapsed one, which
        // still keeps its width.
        WriteUserIniValue(d, QStringLiteral("splitter2"), QStringLiteral("1;190"));
        // The first field is the switch for showing extras at all; field i + 1 belongs to
        // mnuViewExtrasItems[i]. So the 0 in second place unchecks item 0 and the last 1 checks
        // item 4.
        WriteUserIniValue(d, QStringLiteral("extras"), QStringLiteral("1;0;1;1;0;1"));
        WriteUserIniValue(d, QStringLiteral("align"), QStringLiteral("1"));
        // With "1" SaveWindowLayout writes the layout back; with "0" it leaves the stored values
        // alone, as OversizedLayout shows.
        WriteUserIniValue(QStringLiteral("settings"), QStringLiteral("savedialogs"), savedialogs);
    }
    QString splitter1 = QStringLiteral("0;250");
    QString savedialogs = QStringLiteral("1");
};

TEST_F(LayoutFromSettings, CollapsedExplorerRemembersItsWidthAndTheLayoutIsStoredAgain)
{
    EXPECT_FALSE(window->mnuWindowExplorer->isChecked());
    // A maximized splitter means its side panel is collapsed, so this is the opposite of the menu
    // item's check.
    EXPECT_TRUE(window->SplitterLeft->Maximized());
    EXPECT_TRUE(window->mnuWindowToolsLib->isChecked());
    EXPECT_FALSE(window->SplitterRight->Maximized());
    EXPECT_TRUE(window->mnuViewExtrasShowHide->isChecked());
    EXPECT_FALSE(window->mnuViewExtrasItems[0]->isChecked());
    EXPECT_TRUE(window->mnuViewExtrasItems[4]->isChecked());
    EXPECT_TRUE(window->mnuViewGridAlign->isChecked());

    // Restoring from the Window menu gives the panel its remembered width back.
    window->mnuWindowExplorer->trigger();
    EXPECT_FALSE(window->SplitterLeft->Maximized());
    EXPECT_EQ(window->panLeft->width(), 250);
    // Collapsed again before saving, so the stored value must carry both the 0 and the width 250
    // of a panel that is not showing.
    window->mnuWindowExplorer->trigger();
    window->SaveWindowLayout();
    EXPECT_EQ(ReadUserIniString(QStringLiteral("dialogs"), QStringLiteral("splitter1")),
        QStringLiteral("0;250"));
    EXPECT_EQ(ReadUserIniString(QStringLiteral("dialogs"), QStringLiteral("extras")),
        QStringLiteral("1;0;1;1;0;1"));
    EXPECT_EQ(
        ReadUserIniString(QStringLiteral("dialogs"), QStringLiteral("align")), QStringLiteral("1"));
}

class OversizedLayout : public LayoutFromSettings {
protected:
    void prepareSettings() override
    {
        // Both members must be set before the base call, which writes them to the ini.
        splitter1 = QStringLiteral("1;9999");
        savedialogs = QStringLiteral("0");
        LayoutFromSettings::prepareSettings();
        // Must follow the base call, which stores "1" for the same key.
        WriteUserIniValue(QStringLiteral("dialogs"), QStringLiteral("align"), QStringLiteral("0"));
    }
};

TEST_F(OversizedLayout, WidthIsClampedAndNothingIsWrittenWithoutSaveDialogs)
{
    EXPECT_TRUE(window->mnuWindowExplorer->isChecked());
    EXPECT_EQ(window->panLeft->width(), kLeftPanelMaxWidth);
    // Makes the window differ from the ini; otherwise an unchanged "0" would not prove that saving
    // was skipped.
    window->mnuViewGridAlign->setChecked(true);
    window->SaveWindowLayout();
    EXPECT_EQ(
        ReadUserIniString(QStringLiteral("dialogs"), QStringLiteral("align")), QStringLiteral("0"));
    // The clamp applies to the panel only: the stored 9999 stays as it was.
    EXPECT_EQ(ReadUserIniString(QStringLiteral("dialogs"), QStringLiteral("splitter1")),
        QStringLiteral("1;9999"));
}

using MainWindowBook = ShellWindowTest;

TEST_F(MainWindowBook, LoadedBookGetsItsPageCountsCaptionAndFormatPanel)
{
    newBook();
    TFBEdit* document = window->Document();
    const QList<QAction*> items = window->mnuEditPages->actions();
    // The menu has kPageCountItemsOffset entries of its own ahead of the page counts, so count i
    // of AllowedPageCounts is the action at offset + i.
    ASSERT_EQ(items.size(), kPageCountItemsOffset + document->AllowedPageCounts.size());
    EXPECT_EQ(items[kPageCountItemsOffset]->text(),
        window->Text(QStringLiteral("TxtPages"))
            .replace(QStringLiteral("%s"), document->AllowedPageCounts.value(0)));
    // The radio item of the book's page count is the checked one.
    const int checked = document->IndexOfPageCount(document->GetPageCount());
    EXPECT_TRUE(items[kPageCountItemsOffset + checked]->isChecked());
    EXPECT_TRUE(window->windowTitle().endsWith(window->Text(QStringLiteral("TxtUnknown"))))
        << window->windowTitle().toStdString();
    EXPECT_FALSE(window->StatusPanels[4]->Text().isEmpty());
    // Loading again rebuilds the items rather than adding a second set.
    document->Modified = false;
    newBook();
    EXPECT_EQ(window->mnuEditPages->actions().size(), items.size());
}

// A status panel grows for its text (positions and sizes in millimetres, long translations)
// instead of cutting it, and keeps its own width for a short one.
TEST(StatusPanel, GrowsForItsTextBesideItsPicture)
{
    // 150 is the panel's own width, the least it takes and the one it returns to.
    TStatusPanel panel(150, false);
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::red);
    panel.SetIcon(icon);
    panel.SetOwnerDrawn(true);
    for (const char* text :
        {"315.00 / 247.30 mm", "179.30 x 188.80 mm", "Seite 1: 315,00 x 247,30 mm"}) {
        panel.SetText(QString::fromUtf8(text));
        // the picture and two pixels on each side leave the rest to the text
        EXPECT_GE(panel.width() - 24, panel.fontMetrics().horizontalAdvance(panel.Text())) << text;
    }
    // After the long texts the width must come back to 150, so it is worked out anew for each text
    // and not kept at the widest so far.
    panel.SetText(QStringLiteral("1"));
    EXPECT_EQ(panel.width(), 150);

    // In a right-to-left window the text still reads from left to right, where it stands in
    // a left-to-right one (painted, the units went to the front: "mm 82.80 / 105.00").
    panel.SetText(QStringLiteral("105.00 / 82.80 mm"));
    // Fixes the height, as no layout has sized the panel; both pictures then have the same size
    // and can be compared.
    panel.resize(panel.width(), 20);
    const auto painted = [&panel] {
        QImage image(panel.size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        // A painter on an image does not take its direction from the panel, so it is handed over
        // here; without it the right-to-left picture would not test that case.
        painter.setLayoutDirection(panel.layoutDirection());
        panel.render(&painter);
        return image;
    };
    const QImage leftToRight = painted();
    panel.setLayoutDirection(Qt::RightToLeft);
    const QImage rightToLeft = painted();
    EXPECT_EQ(rightToLeft, leftToRight);
}

TEST_F(MainWindowBook, LanguageChangeRetranslatesAtOnceUnlessASwapIsPending)
{
    newBook();
    window->MessageBar->Clear();
    window->ShowTipBar(QStringLiteral("warnings"), 20);
    // This bar stays open through the language change, so its caption can be checked at the end.
    ASSERT_EQ(window->MessageBar->GetBarCount(), 1);

    // A pending swap makes ApplySettings ask for a restart and keep the English menus, although
    // the language key already says German.
    WriteUserIniValue(
        QStringLiteral("common"), QStringLiteral("languageswap"), QStringLiteral("German"));
    WriteUserIniValue(
        QStringLiteral("common"), QStringLiteral("language"), QStringLiteral("German"));
    window->ApplySettings(false);
    ASSERT_EQ(asked.size(), 1) << asked.join(u'|').toStdString();
    EXPECT_EQ(asked[0], window->Text(QStringLiteral("MsgLanguageRestart")));
    EXPECT_EQ(window->mnuFile->title(), QStringLiteral("&File"));

    // The language key still says German; with the swap key gone the second ApplySettings
    // translates the menus, the page-count items and the open tip bar in place.
    DeleteUserIniKey(QStringLiteral("common"), QStringLiteral("languageswap"));
    window->ApplySettings(false);
    EXPECT_EQ(window->mnuFile->title(), QStringLiteral("&Datei"));
    EXPECT_TRUE(window->mnuEditPages->actions()
                    .value(kPageCountItemsOffset)
                    ->text()
                    .endsWith(QStringLiteral(" Seiten")));
    EXPECT_TRUE(window->MessageBar->Bar(0)->Caption().startsWith(QStringLiteral("Einige Objekte")));
}

TEST_F(MainWindowBook, TipBarsComeOnceAndStayAwayWhenTurnedOff)
{
    newBook();
    window->MessageBar->Clear();
    window->ShowTipBar(QStringLiteral("bleed"), 19);
    window->ShowTipBar(QStringLiteral("bleed"), 19);
    // The second call finds a bar with the same id and adds none.
    ASSERT_EQ(window->MessageBar->GetBarCount(), 1);
    TZTMessageBar* bar = window->MessageBar->Bar(0);
    EXPECT_EQ(bar->Id(), QStringLiteral("tip_bleed"));

    // The tip closed with OK and the box unticked: the bar stays, the key says "1".
    tipBox = false;
    window->MessageBarClick(bar);
    EXPECT_EQ(events.value(0), QStringLiteral("tip 2 tip_bleed"));
    EXPECT_EQ(
        ReadUserIniString(QStringLiteral("messages"), QStringLiteral("bleed")), QStringLiteral("1"))
        << events.join(u'|').toStdString() << " " << bar->Section().toStdString() << " "
        << bar->Key().toStdString();
    EXPECT_EQ(window->MessageBar->GetBarCount(), 1);
    // Ticked: the key says "0", the bar goes and does not come back.
    tipBox = true;
    window->MessageBarClick(bar);
    // A removed bar goes through deferred deletion, which processEvents does not carry out without
    // a running event loop, so these events are sent by hand. Several rounds let follow-up events
    // be handled too.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(ReadUserIniString(QStringLiteral("messages"), QStringLiteral("bleed")),
        QStringLiteral("0"));
    EXPECT_EQ(window->MessageBar->GetBarCount(), 0);
    // No bar is open now, so it is the stored "0" that keeps the tip away, not the check for a
    // duplicate.
    window->ShowTipBar(QStringLiteral("bleed"), 19);
    EXPECT_EQ(window->MessageBar->GetBarCount(), 0);
}

TEST_F(MainWindowBook, ChangeFlagsReachTheirReactionsAndTheStatusEndsWithThePlugins)
{
    int statusCalls = 0;
    // The callback holds a reference to the local counter, so ClearPlugins has to run before the
    // test returns.
    RegisterPlugin({2, QString(), [&] {
                        ++statusCalls;
                        return false;
                    }});
    newBook();
    // Opening the book may already have run the status plugins; counting starts from here.
    statusCalls = 0;
    window->EditorChange(ChangeFlag::Commands, 4);
    EXPECT_EQ(statusCalls, 0);
    // Combined flags reach the status reaction once, while Commands alone did not reach it.
    window->EditorChange(ChangeFlag::Commands | ChangeFlag::Status, 4);
    EXPECT_EQ(statusCalls, 1);
    // Mask 4 alone leaves the caption alone.
    const QString title = window->windowTitle();
    // Setting the name on the document does not touch the title; only an EditorChange whose mask
    // covers the caption does.
    window->Document()->FileName = QStringLiteral("/x/Holiday.bri");
    window->EditorChange(ChangeFlag::Status, 4);
    EXPECT_EQ(window->windowTitle(), title);
    // 24 is 16 + 8 and shares no bit with the 4 above. The title then takes the bare name, without
    // folder and extension.
    window->EditorChange(ChangeFlag::Status, 24);
    EXPECT_TRUE(window->windowTitle().endsWith(QStringLiteral(" - Holiday")));
    ClearPlugins();
}

TEST_F(MainWindowBook, DocumentProgressFillsNinetyPercentWhileLoadingAndAllWhileSaving)
{
    newBook();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    ShowProgressWindow(QStringLiteral("x"), QStringLiteral("y"), QImage(), TCancelButton::Hidden);
    ASSERT_NE(ProgressWindow(), nullptr);
    // Any progress window makes the hourglass, until it goes.
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // Busy 1 is loading, where 50 percent becomes 50 * 90 / 100 = 45.
    window->Document()->Busy = 1;
    window->EditorProgress(50);
    EXPECT_EQ(ProgressWindow()->Position(), 45);
    // 40 would come to 36, below the 45 already shown, so the position stays.
    window->EditorProgress(40); // never back
    EXPECT_EQ(ProgressWindow()->Position(), 45);
    // Busy 3 is saving, where the value is passed on unscaled: 50.
    window->Document()->Busy = 3;
    window->EditorProgress(50);
    EXPECT_EQ(ProgressWindow()->Position(), 50);
    window->Document()->Busy = 0;
    FreeProgressWindow();
    // The hourglass goes with the window, whose deletion is deferred, so that deletion must run
    // before the cursor is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(MainWindowBook, OrderGoesStraightOnWithEmptyObjectsOnlyAndAsksOtherwise)
{
    newBook();
    window->Document()->Modified = false;
    TFBSinglePage* page = nullptr;
    // Takes the first page that has objects; either side of a double page may be null.
    for (auto& d : window->Document()->DoublePages)
        for (TFBSinglePage* p : {d->LeftPage.get(), d->RightPage.get()})
            if (!page && p && !p->Objects.empty())
                page = p;
    ASSERT_NE(page, nullptr) << "the sample book's pages have no objects";
    TFBObjectIni& object = *page->Objects.front();
    // Clears the warnings of the whole book, so that the one object chosen above alone decides
    // what OrderProject does.
    for (auto& d : window->Document()->DoublePages)
        for (TFBSinglePage* p : {d->LeftPage.get(), d->RightPage.get()})
            if (p)
                for (auto& o : p->Objects)
                    o->Warnings = TFBWarningStates();

    object.Warnings = TFBWarningStates{wlEmpty};
    window->OrderProject();
    EXPECT_EQ(events, QStringList{QStringLiteral("order")});
    EXPECT_TRUE(asked.isEmpty());

    // The steps run in order and the first refusal ends them: the warning question, the check, the
    // confirmation, the order. A failed check therefore leaves one question asked, and Cancel
    // leaves no event at all.
    const struct {
        int answer; // to "MsgOrderError"
        bool check;
        bool confirm;
        QStringList events;
        int questions;
    } cases[] = {
        {mrOk, true, true, {QStringLiteral("check 0"), QStringLiteral("order")}, 2},
        {mrOk, true, false, {QStringLiteral("check 0")}, 2},
        {mrOk, false, true, {QStringLiteral("check 0")}, 1},
        {mrCancel, true, true, {}, 1},
    };
    // wlEmpty alone went straight to the order; a second kind of warning beside it brings the
    // question.
    object.Warnings = TFBWarningStates{wlLowRes, wlEmpty};
    for (const auto& c : cases) {
        events.clear();
        asked.clear();
        answers = {c.answer};
        checkOk = c.check;
        confirmOk = c.confirm;
        window->OrderProject();
        EXPECT_EQ(events, c.events);
        ASSERT_EQ(asked.size(), c.questions);
        EXPECT_EQ(asked[0], window->Text(QStringLiteral("MsgOrderError")));
    }
    // Turned off before, "MsgOrderError" counts as OK.
    WriteUserIniValue(
        QStringLiteral("messages"), QStringLiteral("ordercheck"), QStringLiteral("0"));
    events.clear();
    // Cancel would stop the order if the question were still asked, so reaching "order" proves
    // that it was skipped. The check still runs.
    answers = {mrCancel};
    checkOk = confirmOk = true;
    window->OrderProject();
    EXPECT_EQ(events, (QStringList{QStringLiteral("check 0"), QStringLiteral("order")}));
}

} // namespace
} // namespace albumen::test
