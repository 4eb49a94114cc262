/*
 * Runs the main window's order command on the sample edition: prices, the order menu, the wizard,
 * and the adapter that hands the document to the order code. The fixture points the program file
 * and the virtual paths into a temporary folder, then builds a window whose order messages and
 * questions are recorded instead of shown. A test makes a book with NewBook, wraps the window's
 * document in a TDocumentOrderBook or triggers the menu command, and checks what comes out.
 * Program file, hooks and paths are shared by the whole process, so TearDown puts them back once
 * the window is gone.
 */
#include "document/objects/FBObjectKinds.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/ui/MessageDialogs.h"
#include "ordering/OrderPricing.h"
#include "ordering/wizard/OrderDialogHooks.h"
#include "ordering/wizard/OrderWizard.h"
#include "platform/burn/DiscBurner.h"
#include "shell/main/MainWindow.h"
#include "shell/ordering/DocumentOrderBook.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QImageReader>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include "TestSupport.h"

namespace albumen::test {
namespace {

// The main window on the sample edition, as the order command sees it.
class OrderCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        savedProgram = ProgramFile();
        // The language and ini files are found by adding .lng and .ini to this path, so it has to
        // move into the temporary folder before either is written.
        SetProgramFile(temp.filePath(QStringLiteral("albumen")));
        const QString edition = sourceDir() + QStringLiteral("/data/edition");
        QFile::copy(
            edition + QStringLiteral("/albumen.lng"), ProgramFile() + QStringLiteral(".lng"));
        QFile ini(ProgramFile() + QStringLiteral(".ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // The language is fixed because a test below compares the menu text with the English
        // "&Order...".
        ini.write("[common]\r\nlanguage=English\r\n");
        ini.close();
        ClearVirtualPaths();
        // libroot, data and customlng read from the source tree; the other names point into the
        // temporary folder, so what is written under them goes away with it.
        RegisterVirtualPath(QStringLiteral("libroot"), edition + QStringLiteral("/lib"));
        RegisterVirtualPath(QStringLiteral("_libroot"), temp.filePath(QStringLiteral("userlib")));
        RegisterVirtualPath(
            QStringLiteral("_tmp"), temp.filePath(QStringLiteral("work")), VirtualPathCreateFolder);
        RegisterVirtualPath(
            QStringLiteral("wtmp"), temp.filePath(QStringLiteral("wtmp")), VirtualPathCreateFolder);
        RegisterVirtualPath(QStringLiteral("_projects"), temp.filePath(QStringLiteral("projects")),
            VirtualPathCreateFolder);
        RegisterVirtualPath(QStringLiteral("_ini"), temp.filePath(QStringLiteral("user.ini")));
        RegisterVirtualPath(QStringLiteral("data"), edition + QStringLiteral("/data"));
        RegisterVirtualPath(QStringLiteral("_data"), temp.filePath(QStringLiteral("userdata")),
            VirtualPathCreateFolder);
        RegisterVirtualPath(
            QStringLiteral("customlng"), edition + QStringLiteral("/albumen.albumen-sample.lng"));
        RegisterVirtualPath(QStringLiteral("_orders"), temp.filePath(QStringLiteral("orders")));
        RegisterObjectKinds();
        // Just the key is kept, so tests do not depend on translated text. The hook holds the
        // fixture's address and has to be removed before the fixture ends.
        SetOrderMessageHook([this](const QString& key, const QString&, int) { messages << key; });
        window = std::make_unique<TfrmMain>();
        // Each question gets Cancel, so a command that asks before going on stops there. The text
        // is kept for the failure report in NewBook.
        window->AskUser = [this](const QString& text, int, int) {
            asked << text;
            return int(mrCancel);
        };
    }

    void TearDown() override
    {
        // The window goes first, while the hooks and paths it was built with are still in place.
        window.reset();
        SetOrderMessageHook({});
        // The fixture does not set this hook or the next one itself; emptying them keeps whatever
        // was set during a test from outliving it.
        SetOrderBookSource({});
        SetOrderCDCommandVisible({});
        ClearVirtualPaths();
        SetProgramFile(savedProgram);
    }

    // Leaving pages at 0 asks for no particular count, and the book still has to come out with
    // pages. A failed ASSERT in here leaves just this helper, not the test that called it.
    void NewBook(const char* product, const char* style, int pages = 0)
    {
        TZTNewData request = TfrmMain::DefaultNewRequest();
        request.Product = QString::fromLatin1(product);
        request.Style = QString::fromLatin1(style);
        request.PageCount = pages;
        window->Document()->Modified = false; // the book before is thrown away
        ASSERT_TRUE(window->NewProject(request))
            << style << " " << window->Document()->ErrorText.toStdString() << " "
            << asked.join(u'|').toStdString();
    }

    // Declared first and therefore destroyed last, so the folder outlasts the window that works in
    // it.
    QTemporaryDir temp;
    QString savedProgram;
    std::unique_ptr<TfrmMain> window;
    QStringList messages;
    QStringList asked;
};

// Makes each sample book and prices each entry of the list that belongs to it: bindings for
// product 00, papers for 01. The case "00", "classic", 64 must report product code 0 and 64 pages.
TEST_F(OrderCommands, EverySampleBookHasAPriceForWhatTheWizardOffers)
{
    const struct {
        const char* product;
        const char* style;
        int pages;
    } books[] = {{"00", "classic", 0}, {"00", "classic", 64}, {"00", "layflat", 0},
        {"00", "layflat", 44}, {"01", "cards", 0}, {"01", "calendar", 0}};
    for (const auto& b : books) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(b.product, b.style).arg(b.pages).toStdString());
        NewBook(b.product, b.style, b.pages);
        TDocumentOrderBook book(*window->Document());
        const TOrderBookFacts facts = book.Facts();
        EXPECT_EQ(facts.ProductCode, QString::fromLatin1(b.product).toInt());
        EXPECT_EQ(facts.FormatNumber, 1);
        EXPECT_GT(facts.PageCount, 0);
        if (b.pages) {
            EXPECT_EQ(facts.PageCount, b.pages);
        }
        TfrmOrder wizard(book);
        ASSERT_TRUE(wizard.Ready()) << messages.join(u',').toStdString();
        // The product code arrives as a number, "00" as 0, so the two-digit name has to be chosen
        // again when the price list is loaded.
        QComboBox* choice = facts.ProductCode == 0 ? wizard.cb00Binding : wizard.cb01Paper;
        // With an empty list the loop below would check nothing and the test would still pass.
        ASSERT_GT(choice->count(), 0);
        for (int i = 0; i < choice->count(); ++i) {
            choice->setCurrentIndex(i);
            TPriceList prices;
            ASSERT_TRUE(
                prices.Load(facts.ProductCode == 0 ? QStringLiteral("00") : QStringLiteral("01")));
            // The pricing input is read after the choice is set, so each entry is priced on its
            // own.
            EXPECT_GT(ProductPrice(prices, wizard.PricingInput()), 0)
                << choice->itemText(i).toStdString();
        }
    }
}

// The disc writers are looked for when the order menu opens, never at the start: a scan
// that takes long, or never ends, holds no window back. The command shows where a writer is
// found.
TEST_F(OrderCommands, TheDiscWriterIsLookedForWhenTheOrderMenuOpens)
{
    // The drive is registered before the new window is built. A search during construction would
    // then find it and show the command, and the first visibility check would fail.
    window.reset();
    disc::AddPseudoDrive(temp.filePath(QStringLiteral("disc.iso")));
    // The destructor removes the drive even when an ASSERT leaves the test early.
    struct Clear {
        ~Clear() { disc::ClearPseudoDrives(); }
    } clear;
    window = std::make_unique<TfrmMain>();
    auto* menu = window->findChild<QMenu*>(QStringLiteral("mnuOrder"));
    auto* cd = window->findChild<QAction*>(QStringLiteral("mnuOrderCDBurn"));
    ASSERT_TRUE(menu && cd);
    EXPECT_FALSE(cd->isVisible()) << "the writers were looked for at the start";
    // Sending the signal stands for opening the menu, without a popup that waits for input.
    emit menu->aboutToShow();
    EXPECT_TRUE(cd->isVisible());
}

TEST_F(OrderCommands, OrderMenuOpensTheWizardOnTheOpenBook)
{
    auto* order = window->findChild<QAction*>(QStringLiteral("mnuOrderOrder"));
    ASSERT_TRUE(order);
    EXPECT_EQ(order->shortcut(), QKeySequence(Qt::Key_F8));
    EXPECT_EQ(order->text(), QStringLiteral("&Order..."));
    auto* cd = window->findChild<QAction*>(QStringLiteral("mnuOrderCDBurn"));
    ASSERT_TRUE(cd);
    EXPECT_FALSE(cd->isVisible()); // no CD writer yet
    ASSERT_TRUE(window->findChild<QAction*>(QStringLiteral("mnuOrderUpload")));
    auto* button = window->findChild<QToolButton*>(QStringLiteral("tbOrder"));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->defaultAction(), order);

    order->trigger(); // no book: nothing happens
    NewBook("00", "classic");
    // An unmodified book goes straight to the wizard; the end of the test shows the other case.
    window->Document()->Modified = false;
    QString page;
    bool cdButtonHidden = false;
    QTimer poll;
    // The wizard runs its own event loop inside trigger(), so the test can only reach it from a
    // timer. The poll notes the page and the button, then closes the wizard; without it trigger()
    // would not return.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* wizard = qobject_cast<TfrmOrder*>(QApplication::activeModalWidget())) {
            page = wizard->CurrentPage();
            cdButtonHidden = wizard->sbtCDBurn->isHidden();
            wizard->done(mrCancel);
        }
    });
    poll.start(10);
    order->trigger();
    EXPECT_EQ(page, QStringLiteral("0"));
    EXPECT_TRUE(cdButtonHidden);
    EXPECT_TRUE(messages.isEmpty());

    // A modified book must be saved first; declining ends the command.
    page.clear();
    // The fixture answers the question about saving with Cancel, so the poll, still running, must
    // find no wizard and page stays empty.
    window->Document()->Modified = true;
    order->trigger();
    EXPECT_TRUE(page.isEmpty());
}

// Checks the adapter one service at a time: counts, folder, project file, rendered page and RTF.
TEST_F(OrderCommands, AdapterHandsTheBookToTheArchiveBuilder)
{
    NewBook("00", "classic");
    TDocumentOrderBook book(*window->Document());
    EXPECT_EQ(book.DoublePageCount(), window->Document()->DoublePageCount());
    EXPECT_EQ(book.PrintResolution(), 300);
    EXPECT_EQ(book.WorkingFolder(), ExpandToNativePath(QStringLiteral("{home}")));
    const QString project = temp.filePath(QStringLiteral("project.dat"));
    ASSERT_TRUE(book.WriteProjectDat(project));
    QFile written(project);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().contains("[common]"));
    const QString jpeg = book.RenderDoublePageToJpeg(1, 600, 90);
    ASSERT_FALSE(jpeg.isEmpty());
    EXPECT_EQ(QImageReader(jpeg).size().width(), 600);
    // A double page outside the book gives an empty file name, which callers can test for.
    EXPECT_TRUE(book.RenderDoublePageToJpeg(99, 600, 90).isEmpty());
    TOrderSimpleTextStyle style;
    style.FontName = QStringLiteral("Arial");
    style.Size = 14;
    style.Color = 0x0000FF; // red in the low byte
    const QByteArray rtf = book.SimpleTextToRtf(QStringLiteral("Spine"), style);
    EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
    // The low byte 0xFF has to land in \red255; reading the bytes in the opposite order would give
    // \blue255.
    EXPECT_TRUE(rtf.contains("\\red255\\green0\\blue0")) << rtf.toStdString();
}

} // namespace
} // namespace albumen::test
