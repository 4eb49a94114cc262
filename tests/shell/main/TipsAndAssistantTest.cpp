// The tip window, the new-project assistant and the first idle after start-up.

#include "ShellFixture.h"

#include "controls/SpeedButtonEx.h"
#include "foundation/ui/Language.h"
#include "shell/main/Assistant.h"
#include "shell/main/Plugins.h"
#include "shell/main/Tips.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTimer>

namespace albumen::test {
namespace {

// Runs `act` on the modal window as soon as it is shown.
template <typename Window>
void whenShown(std::function<void(Window*)> act)
{
    // Must be called before the modal call, which does not return until its window closes; the
    // timer then fires inside that window's event loop. The timer may fire before the window is
    // active, so up to 100 rounds of events are processed while waiting for it. If the active
    // window is of another type, or there is none, act is not run.
    QTimer::singleShot(0, [act] {
        for (int i = 0; i < 100 && !QApplication::activeModalWidget(); ++i)
            QCoreApplication::processEvents();
        if (auto* window = qobject_cast<Window*>(QApplication::activeModalWidget()))
            act(window);
    });
}

// Sends the key straight to the window, so the outcome does not depend on which child has the
// focus.
void pressEscape(QWidget* window)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &press);
}

using TipWindow = ShellWindowTest;

// Closes the tip window in three ways, with the box ticked each time. Esc and the close button
// must return true, while reject(), which stands for the close box of the frame, must return
// false.
TEST_F(TipWindow, EscAndCloseCountAsOkOnlyTheCloseBoxCancels)
{
    const struct {
        const char* how;
        bool result;
    } cases[] = {{"esc", true}, {"button", true}, {"closebox", false}};
    for (const auto& c : cases) {
        // Starts as false although the window's box gets ticked. A true afterwards therefore shows
        // that the tick was handed back, and a false in the closebox case shows that it was
        // dropped.
        bool box = false;
        whenShown<TfrmTips>([&c](TfrmTips* tips) {
            tips->chkbShowAtStartup->setChecked(true);
            if (QByteArray(c.how) == "esc")
                pressEscape(tips);
            else if (QByteArray(c.how) == "button")
                tips->btClose->click();
            else
                tips->reject();
        });
        EXPECT_EQ(ExecuteTips(1, QStringLiteral("tip_creativemode"), box), c.result) << c.how;
        EXPECT_EQ(box, c.result) << c.how; // the box only comes back with OK
    }
}

// Follows one ini key through three calls: the first stores the tick, the second finds it and
// shows nothing, and the third shows the tip in spite of it.
TEST_F(TipWindow, ShowTipOnceStoresTheBoxAndIsSkippedWhenTurnedOffUnlessForced)
{
    whenShown<TfrmTips>([](TfrmTips* tips) {
        EXPECT_TRUE(tips->chkbShowAtStartup->isVisible());
        EXPECT_EQ(tips->chkbShowAtStartup->text(),
            tips->LNGSource->GetText(QStringLiteral("TxtDontShowAgain")));
        EXPECT_EQ(tips->labHeader->text(), QStringLiteral("Your book is saved"));
        tips->chkbShowAtStartup->setChecked(true);
        tips->btClose->click();
    });
    EXPECT_TRUE(ShowTipOnce(5, QStringLiteral("tip_ztoreminder"), QStringLiteral("messages"), 0,
        QStringLiteral("ztoreminder")));
    // A ticked box means "don't show again" and is stored as 0. The next call has no whenShown
    // before it, because no window is expected to open that would need closing.
    EXPECT_EQ(ReadUserIniString(QStringLiteral("messages"), QStringLiteral("ztoreminder")),
        QStringLiteral("0"));
    // Turned off: not shown at all.
    EXPECT_FALSE(ShowTipOnce(5, QStringLiteral("tip_ztoreminder"), QStringLiteral("messages"), 0,
        QStringLiteral("ztoreminder")));
    // Forced, without its box: shown, and nothing stored.
    whenShown<TfrmTips>([](TfrmTips* tips) {
        // isVisibleTo tells whether the box itself was hidden, apart from whether its window is on
        // the screen at that moment.
        EXPECT_FALSE(tips->chkbShowAtStartup->isVisibleTo(tips));
        tips->btClose->click();
    });
    EXPECT_TRUE(ShowTipOnce(5, QStringLiteral("tip_ztoreminder"), QStringLiteral("messages"),
        TipFlag::Forced | TipFlag::HideBox, QStringLiteral("ztoreminder")));
    // The 0 from the first call is still there, so the forced call without its box has not
    // overwritten the setting.
    EXPECT_EQ(ReadUserIniString(QStringLiteral("messages"), QStringLiteral("ztoreminder")),
        QStringLiteral("0"));
}

// Reads the tips as HTML without opening a window. Each named tip must have a body, and an unknown
// name gives an empty text.
TEST_F(TipWindow, TipsOfTheSampleEditionReadWithTheirPicturesFolder)
{
    for (const char* name :
        {"tip_creativemode", "tip_ztoreminder", "tip_bleed", "tip_warnings", "tip_spine"})
        EXPECT_TRUE(ReadTipHtml(QString::fromLatin1(name)).contains(QStringLiteral("<body")))
            << name;
    // The {root} mark in the tip's text must be replaced by the folder of the edition, in any
    // spelling of its case, so that the picture's address becomes a full file URL.
    const QString bleed = ReadTipHtml(QStringLiteral("tip_bleed"));
    EXPECT_FALSE(bleed.contains(QStringLiteral("{root}"), Qt::CaseInsensitive));
    EXPECT_TRUE(bleed.contains(QStringLiteral("file://") + sourceDir()
        + QStringLiteral("/data/edition/data/lang/pixi/tip_bleed.png")))
        << bleed.toStdString();
    EXPECT_TRUE(ReadTipHtml(QStringLiteral("tip_nonesuch")).isEmpty());
}

// Here the fixture answers for the tip window: tipOk and tipBox are the answer it gives, and
// events records each tip asked for. The offer is made three times, first refused, then accepted,
// then no longer due.
TEST_F(TipWindow, CreativeModeOfferWritesTheAnswerOnlyAfterOk)
{
    WriteUserIniValue(
        QStringLiteral("messages"), QStringLiteral("creativemode"), QStringLiteral("1"));
    // After a refusal the key keeps its 1, so the offer remains due and the next call makes it
    // again.
    tipOk = false;
    window->OfferCreativeMode();
    EXPECT_EQ(ReadUserIniString(QStringLiteral("messages"), QStringLiteral("creativemode")),
        QStringLiteral("1"));
    tipOk = true;
    tipBox = true;
    window->OfferCreativeMode();
    // This is the list constructor with a count and a value, so it means two equal entries: one
    // for the refused offer and one for the accepted one.
    EXPECT_EQ(events, (QStringList{2, QStringLiteral("tip 1 tip_creativemode")}));
    EXPECT_EQ(ReadUserIniString(QStringLiteral("messages"), QStringLiteral("creativemode")),
        QStringLiteral("0"));
    // The accepted offer writes two keys: the messages key drops to 0 so that the offer is not
    // repeated, and the dialogs key holds the mode itself.
    EXPECT_EQ(ReadUserIniString(QStringLiteral("dialogs"), QStringLiteral("creative_mode")),
        QStringLiteral("1"));
    EXPECT_TRUE(window->CreativeMode());
    window->OfferCreativeMode(); // offered once only
    EXPECT_EQ(events.size(), 2);
}

// Tests of the new-project assistant. Some drive the pages of an assistant object directly, others
// run it as a modal window or start books from its product table.
class Assistant : public ShellWindowTest {
protected:
    // An edition whose texts name five formats for the first product.
    void useFiveFormats()
    {
        // The file lies in the fixture's temporary folder, and registering it as customlng puts
        // its texts in place of the edition's. The test that uses it calls this before it creates
        // its assistant.
        const QString file = temp.filePath(QStringLiteral("five.lng"));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // TxtFormat0 carries five names separated by semicolons and TxtFormat1 carries four, so
        // the first list is one longer than the four rows the assistant is expected to show.
        f.write(
            "$ENGLISH\r\n[frmAssistant]\r\nTxtProduct=\"Book;Cards\"\r\n"
            "TxtFormat0=\"A one;B two;C three;D four;E five\"\r\nTxtFormat1=\"F a;G b;H c;I d\"\r\n"
            "TxtFormatDescription=\"1;2;3;4;5;6;7;8\"\r\nTxtNext=\"Next\"\r\nTxtPrev=\"Back\"\r\n");
        // Closing writes out what is still buffered, so the texts are complete on the disk before
        // the path is registered.
        f.close();
        RegisterVirtualPath(QStringLiteral("customlng"), file);
    }
};

// Walks from the start page over the product page to the format page, then goes back and forth
// once, and finally checks the request that the choices add up to.
TEST_F(Assistant, ProductAndFormatFillTheRequest)
{
    // The assistant is not executed here. Its pages and buttons respond to calls and clicks
    // without a modal loop, so no whenShown is needed.
    TfrmAssistant assistant;
    EXPECT_EQ(assistant.Page(), 0);
    EXPECT_FALSE(assistant.sbtOpenOld->isEnabled()); // no last project
    assistant.StartAtProductPage();
    EXPECT_EQ(assistant.Page(), 1);
    // Next stays disabled until a product row is chosen, so the format page cannot be reached
    // without a product.
    EXPECT_FALSE(assistant.btNextPrev->isEnabled());
    assistant.cbProduct->setCurrentRow(0);
    EXPECT_TRUE(assistant.btNextPrev->isEnabled());
    EXPECT_EQ(
        assistant.btNextPrev->text(), assistant.LNGSource->GetText(QStringLiteral("TxtNext")));
    EXPECT_FALSE(assistant.imgProduct->pixmap().isNull());
    assistant.btNextPrev->click();
    EXPECT_EQ(assistant.Page(), 2);
    EXPECT_EQ(assistant.cbFormat->count(), 4);
    EXPECT_FALSE(assistant.btOK->isEnabled());
    // The format page shows the product's picture until a format is chosen, then the
    // format's.
    EXPECT_FALSE(assistant.imgFormat->pixmap().isNull());
    // QPixmap has no comparison of its own, so the pictures are compared by content as images.
    EXPECT_EQ(assistant.imgFormat->pixmap().toImage(), assistant.imgProduct->pixmap().toImage());
    assistant.cbFormat->setCurrentRow(2);
    EXPECT_TRUE(assistant.btOK->isEnabled());
    EXPECT_FALSE(assistant.imgFormat->pixmap().isNull());
    EXPECT_NE(assistant.imgFormat->pixmap().toImage(), assistant.imgProduct->pixmap().toImage());
    // Back and Next again: the list is read anew and the choice is gone.
    assistant.btNextPrev->click();
    // The same button leads both ways: on page 2 it goes back to page 1, and on page 1 it goes on
    // to page 2.
    EXPECT_EQ(assistant.Page(), 1);
    assistant.btNextPrev->click();
    EXPECT_EQ(assistant.cbFormat->currentRow(), -1);
    EXPECT_FALSE(assistant.btOK->isEnabled());
    assistant.cbFormat->setCurrentRow(2);
    assistant.btOK->click();
    // OK ends the dialog with 1, the value of QDialog::Accepted.
    EXPECT_EQ(assistant.result(), 1);
    // Product row 0 and format row 2 must come out as product code "00" and format id 52. The
    // request holds these table values and not the row numbers or the names shown in the lists.
    const TZTNewData request = assistant.Request();
    EXPECT_EQ(request.Product, QStringLiteral("00"));
    EXPECT_EQ(request.Format, 52);
    EXPECT_EQ(request.Style, QStringLiteral("default"));
    EXPECT_EQ(request.PageCount, 0);
    EXPECT_EQ(request.Details, QStringLiteral("square"));
    EXPECT_EQ(request.ProductDetails, QStringLiteral("square"));
}

// Covers both ways in which the texts and the product table can differ: a name without a table
// entry, and an entry whose format id is -1.
TEST_F(Assistant, FormatsBeyondTheTableAreIgnoredAndTheMissingFormatCannotStart)
{
    useFiveFormats();
    TfrmAssistant assistant;
    assistant.StartAtProductPage();
    assistant.cbProduct->setCurrentRow(0);
    assistant.btNextPrev->click();
    // The fifth name, "E five", gets no row. A row for it would have no format behind it.
    EXPECT_EQ(assistant.cbFormat->count(), 4);
    assistant.btNextPrev->click();
    assistant.cbProduct->setCurrentRow(1);
    assistant.btNextPrev->click();
    ASSERT_EQ(assistant.cbFormat->count(), 4);
    // The row can be selected, but OK stays disabled and the picture remains that of the product.
    assistant.cbFormat->setCurrentRow(3); // format id -1, no picture of its own
    EXPECT_FALSE(assistant.btOK->isEnabled());
    EXPECT_EQ(assistant.imgFormat->pixmap().toImage(), assistant.imgProduct->pixmap().toImage());
    assistant.cbFormat->setCurrentRow(1);
    EXPECT_TRUE(assistant.btOK->isEnabled());
}

// Leaves the assistant in four ways with its start-up box unticked each time. Three of them give
// acCancelled and the Open button gives acOpenDialog, and the box is stored in all four, unlike
// the box of the tip window, which needs an OK.
TEST_F(Assistant, CancelAnswersFourAndStoresTheStartUpBox)
{
    WriteUserIniValue(
        QStringLiteral("settings"), QStringLiteral("startassistant"), QStringLiteral("1"));
    const struct {
        const char* how;
        int code;
    } cases[] = {{"cancel", acCancelled}, {"esc", acCancelled}, {"closebox", acCancelled},
        {"open", acOpenDialog}};
    for (const auto& c : cases) {
        whenShown<TfrmAssistant>([&c](TfrmAssistant* assistant) {
            assistant->chkbShowAtStartup->setChecked(false);
            const QByteArray how(c.how);
            if (how == "cancel")
                assistant->btCancel->click();
            else if (how == "esc")
                pressEscape(assistant);
            else if (how == "closebox")
                assistant->reject();
            else
                assistant->sbtOpen->click();
        });
        TZTNewData request;
        EXPECT_EQ(ExecuteAssistant(request, false), c.code) << c.how;
        EXPECT_EQ(ReadUserIniString(QStringLiteral("settings"), QStringLiteral("startassistant")),
            QStringLiteral("0"))
            << c.how;
        // Puts the 1 back for the next round, so that the 0 found there must come from that round
        // and not from the one before.
        WriteUserIniValue(
            QStringLiteral("settings"), QStringLiteral("startassistant"), QStringLiteral("1"));
    }
}

// Takes the assistant's own table as the list of cases, so a format added to the table is tested
// without a change here. Each one must give at least one double page and keep its format id.
TEST_F(Assistant, EveryFormatOfTheTableStartsABookOfTheSampleEdition)
{
    for (const TAssistantProduct& product : kAssistantProducts)
        for (const TAssistantFormat& format : product.Formats) {
            // A negative id marks a format that cannot start a book; the assistant keeps OK
            // disabled for it.
            if (format.Id < 0)
                continue;
            TZTNewData request;
            request.Product = QString::fromLatin1(product.Code);
            request.Format = format.Id;
            request.Style = QStringLiteral("default");
            // Clears the mark of unsaved changes, so that each book starts from an unmodified
            // document whatever the previous one left behind.
            window->Document()->Modified = false;
            // A failure also prints the messages collected in asked, which can tell why the book
            // was not started.
            EXPECT_TRUE(window->NewProject(request))
                << product.Code << " " << format.Id << " " << asked.join(u'|').toStdString();
            EXPECT_GT(window->Document()->DoublePageCount(), 0) << product.Code << " " << format.Id;
            EXPECT_EQ(window->Document()->Format, format.Id);
        }
}

using FirstIdle = ShellWindowTest;

// Starts the main window three times: with a project that exists, with one that is missing and
// with an empty argument. Tip and assistant are switched on first, so an empty events list after
// the first start shows that the project held them back.
TEST_F(FirstIdle, ProjectArgumentOpensWithoutTipOrAssistantOtherwiseTheNormalStart)
{
    WriteUserIniValue(
        QStringLiteral("messages"), QStringLiteral("creativemode"), QStringLiteral("1"));
    WriteUserIniValue(
        QStringLiteral("settings"), QStringLiteral("startassistant"), QStringLiteral("1"));
    newBook();
    saveAs = temp.filePath(QStringLiteral("projects/Trip.bri"));
    ASSERT_EQ(window->SaveProject(skSaveAs), srDone);
    // Files named on Windows may carry the extension in capitals.
    const QString upper = temp.filePath(QStringLiteral("projects/Trip.BRI"));
    // The file is renamed on the disk and saveAs follows it, so the argument used below names a
    // file that exists with the extension BRI.
    ASSERT_TRUE(QFile::rename(saveAs, upper));
    saveAs = upper;
    events.clear();

    // Imitates a fresh program start with the given argument. The old window is destroyed before
    // the new one is made, and the fixture's seams are installed again for the new window ahead of
    // its first idle.
    const auto start = [this](const QString& argument) {
        window.reset();
        window = std::make_unique<TfrmMain>();
        installSeams();
        events.clear();
        // The argument is captured by value, because the window keeps this function after start
        // has returned.
        window->CommandLine = [argument] { return QStringList{argument}; };
        // A call before the window is maximised must not use up the single start, or the next call
        // would do nothing.
        window->FirstIdle(); // not maximised: nothing yet
        EXPECT_TRUE(events.isEmpty());
        window->setWindowState(Qt::WindowMaximized);
        window->FirstIdle();
        window->FirstIdle(); // once only
    };
    start(saveAs);
    EXPECT_TRUE(events.isEmpty()) << events.join(u'|').toStdString();
    EXPECT_EQ(window->Document()->FileName, saveAs);
    // The title shows the name without folder or extension, and the capital BRI is cut off like
    // the usual spelling.
    EXPECT_TRUE(window->windowTitle().endsWith(QStringLiteral(" - Trip")));

    // A missing file counts as no argument: the tip comes first, then the assistant, and no book
    // is open.
    start(temp.filePath(QStringLiteral("projects/Missing.bri")));
    EXPECT_EQ(events,
        (QStringList{QStringLiteral("tip 1 tip_creativemode"), QStringLiteral("assistant 0")}));
    EXPECT_TRUE(window->Document()->NoBook);

    // Without the assistant at start-up, File > New still shows it, at the product page.
    WriteUserIniValue(
        QStringLiteral("settings"), QStringLiteral("startassistant"), QStringLiteral("0"));
    // Set again so that the offer is due here, whatever the start before this one has stored.
    WriteUserIniValue(
        QStringLiteral("messages"), QStringLiteral("creativemode"), QStringLiteral("1"));
    tipOk = false;
    start(QString());
    EXPECT_EQ(events, QStringList{QStringLiteral("tip 1 tip_creativemode")});
    window->mnuFileNew->trigger();
    // The number after the word assistant tells the two calls apart: 1 for File > New with its
    // product page, 0 for the normal start above.
    EXPECT_EQ(events.last(), QStringLiteral("assistant 1"));
}

// Opens each bad file through a new window's first idle. There must be exactly one message, one of
// the two open errors, no book afterwards, and a File > New that still reaches the assistant.
TEST_F(FirstIdle, DamagedOrHostileProjectArgumentLeavesAUsableWindowAndWritesNothingOutside)
{
    // Random bytes, and a ZIP archive whose entry climbs out of the working folder.
    QFile damaged(temp.filePath(QStringLiteral("damaged.bri")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // The content is one byte value repeated 3000 times, so it has no ZIP signature.
    damaged.write(QByteArray(3000, '\x7f'));
    damaged.close();
    const QString hostile = temp.filePath(QStringLiteral("hostile.bri"));
    QProcess zip;
    // With -c, Python passes the argument after the script as sys.argv[1], which is the path of
    // the archive to write.
    zip.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
            QStringLiteral("import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w'); "
                           "z.writestr('../../escaped.txt','x'); "
                           "z.writestr('project.dat','[common]'); z.close()"),
            hostile});
    // If Python does not start, fails or takes longer than ten seconds, the test goes on with the
    // damaged file alone.
    const bool haveZip = zip.waitForFinished(10000) && zip.exitCode() == 0;
    QStringList files{damaged.fileName()};
    if (haveZip)
        files << hostile;
    for (const QString& file : files) {
        window.reset();
        window = std::make_unique<TfrmMain>();
        installSeams();
        asked.clear();
        window->CommandLine = [file] { return QStringList{file}; };
        window->setWindowState(Qt::WindowMaximized);
        window->FirstIdle();
        // An assertion and not an expectation, because asked[0] is read next and needs an entry.
        ASSERT_EQ(asked.size(), 1) << file.toStdString();
        EXPECT_TRUE(asked[0] == window->Text(QStringLiteral("MsgOpenError"))
            || asked[0] == window->Text(QStringLiteral("MsgOpenError2")))
            << asked[0].toStdString();
        EXPECT_TRUE(window->Document()->NoBook);
        // The window goes on working.
        events.clear();
        window->mnuFileNew->trigger();
        EXPECT_EQ(events.value(0), QStringLiteral("assistant 1"));
    }
    // Where two steps up lead depends on the depth of the working folder: from a folder directly
    // inside temp they reach the parent of temp, from one level deeper they reach temp itself.
    // Both places are checked.
    EXPECT_FALSE(
        QFileInfo::exists(QFileInfo(temp.path()).dir().filePath(QStringLiteral("escaped.txt"))));
    EXPECT_FALSE(QFileInfo::exists(temp.filePath(QStringLiteral("escaped.txt"))));
}

// Registers handlers of three kinds and reads from calls which ones ran and in what order. It
// needs no window and therefore no fixture.
TEST(PluginTable, KindsCallInOrderUntilHandledAndMenuItemsByExactName)
{
    // With nothing registered, a call finds no handler and answers false.
    EXPECT_FALSE(CallPlugins(0));
    EXPECT_FALSE(CallPlugins(1, QStringLiteral("mnuOrderX")));
    // The handlers hold this list by reference, so the table has to be cleared before the test
    // returns.
    QStringList calls;
    RegisterPlugin({0, {}, [&] {
                        calls << "a";
                        return false;
                    }});
    RegisterPlugin({2, {}, [&] {
                        calls << "s";
                        return true;
                    }});
    RegisterPlugin({0, {}, [&] {
                        calls << "b";
                        return true;
                    }});
    RegisterPlugin({0, {}, [&] {
                        calls << "c";
                        return true;
                    }});
    RegisterPlugin({1, QStringLiteral("mnuOrderX"), [&] {
                        calls << "x1";
                        return true;
                    }});
    RegisterPlugin({1, QStringLiteral("mnuOrderX"), [&] {
                        calls << "x2";
                        return true;
                    }});
    EXPECT_TRUE(CallPlugins(0));
    // Handler a returns false, so the call goes on to b, whose true ends it before c. Handler s
    // was registered between them but is of kind 2 and is passed over.
    EXPECT_EQ(calls, (QStringList{"a", "b"}));
    calls.clear();
    // For a menu item the answer is false even though x1 returned true, and x2 under the same name
    // does not run. The name in small letters matches nothing, so x1 is recorded once.
    EXPECT_FALSE(CallPlugins(1, QStringLiteral("mnuOrderX")));
    EXPECT_FALSE(CallPlugins(1, QStringLiteral("mnuorderx")));
    EXPECT_EQ(calls, QStringList{"x1"});
    calls.clear();
    EXPECT_TRUE(CallPlugins(2));
    EXPECT_FALSE(CallPlugins(7));
    EXPECT_EQ(calls, QStringList{"s"});
    // Empties the table, which outlives this test, so that no handler is left pointing to the
    // local list.
    ClearPlugins();
    EXPECT_FALSE(CallPlugins(0));
}

} // namespace
} // namespace albumen::test
