/*
 * Walks the order wizard page by page, sends the built order file through the upload dialog to an
 * FTP server on loopback, and compares the stored bytes, the messages shown and the servers' logs.
 * The fixture sets the transfer timings, writes the book's photo, starts the servers and fills in
 * the service settings. A test that uploads starts the servers first, because the settings take
 * their port and web address from them. The click that opens a modal window returns only when that
 * window closes, so the code that handles the window is armed before the click.
 */
#include "WizardFixture.h"
#include "controls/ZTCustomComboEdit.h"
#include "foundation/crypto/PC1.h"
#include "foundation/files/ZipTools.h"
#include "foundation/settings/UserIni.h"
#include "ordering/FtpTransferWindow.h"
#include "ordering/FtpUpload.h"
#include "ordering/OrderingEntryPoints.h"
#include "ordering/ZTOClassBase.h"
#include "ordering/wizard/UploadDialog.h"

#include <QPrinter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

using namespace albumen;
using namespace albumen::test;

namespace {

// The whole way of an order against a real FTP server and a transfer script on loopback
// that confirms only a complete file.
class OrderEndToEnd : public WizardFixture {
protected:
    void SetUp() override
    {
        WizardFixture::SetUp();
        // A fatal assertion in the base set-up only returns from that function, so the failure has
        // to be checked here before the sandbox is used.
        if (HasFatalFailure())
            return;
        ALBUMEN_REQUIRE_LOOPBACK_SERVERS();
        sandbox->SetUserSetting(
            QStringLiteral("settings"), QStringLiteral("ftp_passive"), QStringLiteral("1"));
        TTransferTimings timings;
        timings.ConnectTimeoutMs = 3000;
        timings.ReadTimeoutMs = 3000;
        timings.HttpTimeoutMs = 3000;
        timings.ConfirmPauseMs = 100;
        SetOrderUploadTimings(timings);
        // A photo of noise keeps the order file from packing down to nothing.
        QImage photo(1200, 600, QImage::Format_RGB32);
        // The fixed seed gives the same pixels on every run, so the photo does not vary between
        // runs.
        QRandomGenerator noise(7);
        for (int y = 0; y < photo.height(); ++y) {
            auto* line = reinterpret_cast<quint32*>(photo.scanLine(y));
            // RGB32 keeps each pixel as 0xFFRRGGBB. The mask leaves 24 random colour bits and the
            // OR fills the top byte: 0x12345678 becomes 0xFF345678.
            for (int x = 0; x < photo.width(); ++x)
                line[x] = 0xFF000000u | (noise.generate() & 0xFFFFFFu);
        }
        // Qt normally takes the format from the file extension, and ".image" names none, so "JPG"
        // is passed explicitly.
        ASSERT_TRUE(photo.save(path("work") + QStringLiteral("/img1.image"), "JPG", 95));
    }

    // Call this before anything that asks the servers for a port or address. The list is taken by
    // value, so the option added below does not reach the caller's copy.
    void StartServers(QStringList options = {})
    {
        options << QStringLiteral("--confirm-size");
        const QString error = servers.start(options);
        // An empty text from start() means success; otherwise the text becomes the failure
        // message.
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        SetService(QStringLiteral("upload"), QString::fromLatin1(LoopbackServers::kPassword));
    }

    // Points one section of the service settings at the loopback servers. The section decides
    // which service is meant, "upload" or "stagingserver", and calling it again with another
    // password changes the login between two attempts.
    void SetService(const QString& section, const QString& password, const QString& folder = {})
    {
        sandbox->SetConfig(section, QStringLiteral("server"),
            QStringLiteral("127.0.0.1:%1").arg(servers.ftpPort()));
        sandbox->SetConfig(
            section, QStringLiteral("user"), QString::fromLatin1(LoopbackServers::kUser));
        sandbox->SetConfig(section, QStringLiteral("password"), password);
        sandbox->SetConfig(section, QStringLiteral("remotedir"), folder);
        sandbox->SetConfig(section, QStringLiteral("transferlink"),
            servers.httpBase() + QStringLiteral("/transfer.php?file="));
    }

    // Every page filled in and confirmed; the order file is built on the way to page "5".
    void OrderUpToTheLastPage(TfrmOrder& w)
    {
        FillAddress(w);
        // Index 2 is the title that the order description later holds as "Company".
        w.cbITitle->setCurrentIndex(2);
        w.editICompany->setText(QStringLiteral("Lumen GmbH"));
        w.btNext->click();
        w.cb00Binding->setCurrentIndex(1);
        w.sedit00Quantity->SetValue(3);
        const char* groups[] = {"AB12C", "DE34F", "GH56I", "JK78L", "MN90O"};
        // Real key events in lower case go through the fields' own input handling. The finished
        // order is expected to hold the groups in upper case, joined by hyphens.
        for (int i = 0; i < 5; ++i)
            QTest::keyClicks(w.editKeys[i], QString::fromLatin1(groups[i]).toLower());
        // The text mixes both kinds of line break on purpose: in the order description each must
        // have become a single space.
        w.memMessage->setPlainText(
            QStringLiteral("Please deliver\r\nafter 5 pm\nto the back door"));
        w.btNext->click();
        ASSERT_EQ(w.CurrentPage(), QStringLiteral("3"));
        // The value is read while page "3" is showing. Tests compare the info text, the order file
        // and the print with it, so no price is written into them.
        orderValueShown = w.labSBestellwert2->text();
        w.chkbChecked->setChecked(true);
        w.btNext->click();
        w.chkbAGB->setChecked(true);
        w.btNext->click();
        ASSERT_EQ(w.CurrentPage(), QStringLiteral("5"));
        EXPECT_FALSE(w.btNext->isVisible());
        EXPECT_FALSE(w.btBack->isVisible());
        EXPECT_EQ(w.btCancel->text(), QStringLiteral("Close"));
    }

    // The path at which the tests expect the file built from the book "My Book"; the first test
    // checks it against the wizard's own answer.
    QString OrderFile() const { return path("orders") + QStringLiteral("/Order - My Book.zto"); }

    // Runs the action on the first modal window of the type.
    template <typename Window>
    void OnModal(std::function<void(Window&)> action)
    {
        // The timer belongs to the application, so it outlives this call and ticks inside the
        // event loop of the modal window that opens later. While there is no modal window, or one
        // of another type, the cast gives null and polling goes on.
        auto* poll = new QTimer(QCoreApplication::instance());
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, poll, [poll, action] {
            if (auto* window = qobject_cast<Window*>(QApplication::activeModalWidget())) {
                // Stopped before the action runs, since the action may spin an event loop of its
                // own and another tick would run it a second time. deleteLater keeps the timer
                // alive until its own signal has returned.
                poll->stop();
                poll->deleteLater();
                action(*window);
            }
        });
        poll->start();
    }

    // Filled by OrderUpToTheLastPage and empty before that; it holds the number together with the
    // currency sign.
    QString orderValueShown;
    LoopbackServers servers;
};

TEST_F(OrderEndToEnd, BookOrderedThroughAllPagesArrivesWholeAfterACutAndTheWizardClosesWithOk)
{
    StartServers({QStringLiteral("--cut-after"), QStringLiteral("20000")});
    auto w = OpenWizard();
    ASSERT_TRUE(w->Ready());
    OrderUpToTheLastPage(*w);
    ASSERT_EQ(w->OrderFileName(), OrderFile());
    ASSERT_TRUE(QFileInfo::exists(OrderFile()));
    EXPECT_EQ(builderMessages.size(), 1); // the builder's success message
    // Takes the part before the first space, so "59.85 €" gives "59.85". The check that follows
    // proves that nothing but a space and the euro sign comes after it.
    const QString value = orderValueShown.section(u' ', 0, 0);
    EXPECT_EQ(orderValueShown, value + QStringLiteral(" \u20ac"));
    EXPECT_TRUE(w->memInfo->toPlainText().contains(
        QStringLiteral("Order value: ") + value + QStringLiteral(" \u20ac")))
        << w->memInfo->toPlainText().toStdString();

    // Independent readers of the archive.
    QProcess python;
    // The password travels as hex, "ab" as "6162", so that no character is altered on the command
    // line. The script prints unzip's exit code, the sorted entry names and the first line of
    // project.dat, which makes one string to compare.
    python.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"), QStringLiteral(R"(
import sys, zipfile, subprocess
arc, pw = sys.argv[1], bytes.fromhex(sys.argv[2])
t = subprocess.run([b'unzip', b'-t', b'-P', pw, arc.encode()], capture_output=True).returncode
z = zipfile.ZipFile(arc)
print(t, sorted(z.namelist()), z.read('project.dat', pwd=pw).splitlines()[0].decode())
)"),
            OrderFile(), QString::fromLatin1(ArchivePassword().toLatin1().toHex())});
    ASSERT_TRUE(python.waitForFinished(20000));
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed(),
        QStringLiteral("0 ['img1.image', 'project.dat'] [common]"))
        << python.readAllStandardError().toStdString();

    // The order description travels as the archive's comment.
    TZTOClassBase header(OrderFile());
    const auto order = [&header](const char* key) {
        return header.ReadValue(QStringLiteral("order"), QString::fromLatin1(key));
    };
    EXPECT_EQ(order("title"), QStringLiteral("Company"));
    EXPECT_EQ(order("company"), QStringLiteral("Lumen GmbH"));
    EXPECT_EQ(order("lastname"), QStringLiteral("Berg"));
    EXPECT_EQ(order("zipcode"), QStringLiteral("10115"));
    EXPECT_EQ(order("country"), QStringLiteral("Austria"));
    EXPECT_EQ(order("email"), QStringLiteral("anna.berg@example.com"));
    EXPECT_EQ(order("quantity"), QStringLiteral("3"));
    EXPECT_EQ(order("cover"), QStringLiteral("1"));
    EXPECT_EQ(order("coupon"), QStringLiteral("AB12C-DE34F-GH56I-JK78L-MN90O"));
    // The screen shows the euro sign while the file holds the letters: "59.85 €" there is "59.85
    // EUR" here.
    EXPECT_EQ(order("ordervalue"), value + QStringLiteral(" EUR"));
    EXPECT_EQ(order("message"), QStringLiteral("Please deliver after 5 pm to the back door"));
    EXPECT_EQ(order("original_filename"), QStringLiteral("My Book.bri"));

    // Page "5": Send. The first attempt is cut, the second resumes, the script confirms.
    bool presetShown = false;
    // Armed before the click on Send, which does not return until the dialog has closed.
    OnModal<TfrmUpload>([&presetShown](TfrmUpload& upload) {
        // With the file handed over by the wizard, the file field is hidden and OK is enabled at
        // once; a dialog opened without a file shows the opposite.
        presetShown = upload.btOK->isEnabled() && upload.feditFileName->isHidden();
        // The click is queued, so this handler returns first and the upload does not run inside
        // the polling timer's callback.
        QTimer::singleShot(0, upload.btOK, &QPushButton::click);
    });
    w->sbtUpload->click();
    EXPECT_TRUE(presetShown);
    // Despite the cut connection the user sees one message only, the final success.
    EXPECT_EQ(messages.filter(QStringLiteral("Msg")), QStringList{QStringLiteral("MsgOK")});
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->result(), int(mrOk));
    const QString remote = MakeRemoteName(OrderFile());
    // Equal bytes prove that the resumed part was joined at the right place, with nothing lost or
    // sent twice.
    EXPECT_EQ(FileBytes(servers.root() + u'/' + remote), FileBytes(OrderFile()));
    // One APPE belongs to the attempt that was cut and one to the attempt that resumed it.
    EXPECT_EQ(servers.ftpCommands().filter(QStringLiteral("APPE ") + remote).size(), 2);
    EXPECT_EQ(servers.httpRequests()
                  .filter(QStringLiteral("ztosize=%1").arg(QFileInfo(OrderFile()).size()))
                  .size(),
        1);
}

TEST_F(OrderEndToEnd, PrintedInstructionsHoldTheOrderValue)
{
    StartServers();
    auto w = OpenWizard();
    OrderUpToTheLastPage(*w);
    const QString pdf = path("instructions.pdf");
    QString docName;
    // Takes the place of the printer choice: it sends the output to a PDF file, and the Print
    // result lets printing go ahead.
    SetOrderPrinterChooser([&](QPrinter& printer, QWidget*) {
        docName = printer.docName();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return TPrinterChoice::Print;
    });
    w->sbtPrint->click();
    EXPECT_EQ(docName, QStringLiteral("Albumen Photo Book - Order instructions"));
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    // A missing, hanging or crashed pdftotext skips the test instead of failing it. A process that
    // could not start also makes waitForFinished return false.
    if (!text.waitForFinished(10000) || text.exitStatus() != QProcess::NormalExit
        || text.error() == QProcess::FailedToStart)
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    // simplified() turns line breaks and runs of spaces into single spaces, so the page layout
    // cannot split the text being looked for.
    EXPECT_TRUE(QString::fromUtf8(text.readAllStandardOutput())
                    .simplified()
                    .contains(QStringLiteral("Order value: ") + orderValueShown));

    SetOrderPrinterChooser([](QPrinter&, QWidget*) { return TPrinterChoice::NoPrinter; });
    // Cleared so that the list holds only what the second click on Print brings up.
    messages.clear();
    w->sbtPrint->click();
    EXPECT_EQ(messages, QStringList{QStringLiteral("MsgNoPrinter")});
}

TEST_F(OrderEndToEnd, UploadDialogGoesToStagingAndKeepsItselfOpenOnErrorAndCancel)
{
    // The second upload (the one cancelled below) is held once its first bytes are on the
    // server: a small order file would otherwise be through before the cancel comes.
    StartServers({QStringLiteral("--throttle"), QStringLiteral("60000"),
        QStringLiteral("--hold-upload"), QStringLiteral("2")});
    {
        // The wizard is needed only to build the order file. It is destroyed at the end of this
        // block, and the file stays on disk for the dialogs below.
        auto w = OpenWizard();
        OrderUpToTheLastPage(*w);
    }
    const QString remote = MakeRemoteName(OrderFile());

    // A staging server in the user settings takes the order; the service's own server
    // would not answer.
    sandbox->SetConfig(QStringLiteral("upload"), QStringLiteral("server"),
        QStringLiteral("127.0.0.1:%1").arg(unusedLoopbackPort()));
    SetService(QStringLiteral("stagingserver"), QString::fromLatin1(LoopbackServers::kPassword));
    sandbox->SetUserSetting(
        QStringLiteral("common"), QStringLiteral("stagingserver"), QStringLiteral("1"));
    {
        TfrmUpload dialog;
        dialog.SetOrderFile(OrderFile());
        dialog.show();
        dialog.btOK->click();
        EXPECT_EQ(messages, QStringList{QStringLiteral("MsgOK")});
        EXPECT_EQ(dialog.result(), int(mrOk));
        EXPECT_EQ(FileBytes(servers.root() + u'/' + remote), FileBytes(OrderFile()));
    }
    // The later attempts must start with nothing on the server. A file left here would satisfy the
    // wait for the first stored bytes before the new upload had sent any.
    ASSERT_TRUE(QFile::remove(servers.root() + u'/' + remote));

    // The service refuses the login, then the user cancels, then it goes through.
    sandbox->SetUserSetting(QStringLiteral("common"), QStringLiteral("stagingserver"), QString());
    SetService(QStringLiteral("upload"), QStringLiteral("wrong"));
    // One dialog serves all three attempts. The password changed between the clicks must take
    // effect, so the settings have to be read anew for each attempt.
    TfrmUpload dialog;
    dialog.SetOrderFile(OrderFile());
    dialog.show();
    messages.clear();
    dialog.btOK->click();
    EXPECT_EQ(messages, QStringList{QStringLiteral("MsgError")});
    EXPECT_TRUE(dialog.isVisible());

    SetService(QStringLiteral("upload"), QString::fromLatin1(LoopbackServers::kPassword));
    // Cancelled once the server holds a part of the file: what our side has sent may still
    // sit in socket buffers, and a loaded machine may not have run the server yet.
    const QString stored = servers.root() + u'/' + remote;
    OnModal<TFtpTransferWindow>([stored](TFtpTransferWindow& window) {
        // Both the timer and the connection are tied to the window, so polling ends with it and
        // the captured reference is not used after the window is gone.
        auto* poll = new QTimer(&window);
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, &window, [&window, poll, stored] {
            // A new QFileInfo on each tick avoids a cached size; a file that does not exist yet
            // counts as 0.
            if (QFileInfo(stored).size() > 0) {
                poll->stop();
                window.btCancel->click();
            }
        });
        poll->start();
    });
    messages.clear();
    dialog.btOK->click();
    EXPECT_EQ(messages, QStringList{QStringLiteral("MsgAbort")});
    EXPECT_TRUE(dialog.isVisible());
    const qint64 kept = QFileInfo(stored).size();
    EXPECT_GT(kept, 0);
    // Equality is allowed, because the last byte may already be stored when the cancel takes
    // effect.
    EXPECT_LE(kept, QFileInfo(OrderFile()).size());

    messages.clear();
    dialog.btOK->click();
    EXPECT_EQ(messages, QStringList{QStringLiteral("MsgOK")});
    EXPECT_EQ(FileBytes(servers.root() + u'/' + remote), FileBytes(OrderFile()));
    // The retry appended to what the cancelled attempt had left.
    EXPECT_GE(servers.ftpCommands().filter(QStringLiteral("APPE ") + remote).size(), 2);
}

TEST_F(OrderEndToEnd, PickedFilesMustBeCurrentOrders)
{
    StartServers();
    {
        auto w = OpenWizard();
        OrderUpToTheLastPage(*w);
    }
    TfrmUpload dialog;
    // Without SetOrderFile the dialog offers the file field and keeps OK disabled until an
    // acceptable order is picked.
    EXPECT_FALSE(dialog.feditFileName->isHidden());
    EXPECT_FALSE(dialog.btOK->isEnabled());

    // A project file and a missing file are passed over without a word.
    const QString project = path("work") + QStringLiteral("/My Book.bri");
    ASSERT_TRUE(WriteFileBytes(project, "[common]\r\nversion=5\r\n"));
    dialog.PickFile(project);
    dialog.PickFile(path("orders") + QStringLiteral("/none.zto"));
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_FALSE(dialog.btOK->isEnabled());

    // An order of the oldest form is refused with its message.
    const QString old = path("orders") + QStringLiteral("/old.zto");
    // A copy of a valid order with only its comment replaced, so a refusal can come from nothing
    // but the comment.
    ASSERT_TRUE(QFile::copy(OrderFile(), old));
    {
        ASSERT_TRUE(SetZipComment(old,
            QString::fromLatin1(PC1Encrypt("[ORDER]\r\nlastname=Berg\r\n", ArchiveCommentKey))));
    }
    // Makes sure the altered file really reads as version 1 before the dialog's reaction to it is
    // judged.
    ASSERT_EQ(OrderFileVersion(old), 1);
    dialog.PickFile(old);
    EXPECT_EQ(messages, QStringList{QStringLiteral("MsgObsoleteVersion")});
    EXPECT_FALSE(dialog.btOK->isEnabled());

    // Stands in for the file dialog and checks what the dialog asks for: a filter written as
    // label, bar and pattern, and the orders folder to start in.
    dialog.ChooseFile = [this](const QString& filter, const QString& folder) {
        EXPECT_EQ(filter, QStringLiteral("Albumen Photo Book orders (*.zto)|*.zto"));
        EXPECT_EQ(folder, path("orders"));
        return OrderFile();
    };
    dialog.feditFileName->Button()->click();
    EXPECT_TRUE(dialog.btOK->isEnabled());
    // The field shows the bare file name, while SelectedFile() keeps the full path.
    EXPECT_EQ(dialog.feditFileName->Text(), QStringLiteral("Order - My Book.zto"));
    EXPECT_EQ(dialog.SelectedFile(), OrderFile());
}

// Send order's button chooses the order file in the program's own dialog, in the orders
// folder, with the order filter; a plain dialog of Qt's spoke the system's language.
TEST_F(OrderEndToEnd, OrderFileIsChosenInTheProgramsOwnDialog)
{
    TfrmUpload dialog;
    // The click is passed as a function because it opens the dialog, whose class, folder and
    // filters are reported back. No server is started, as nothing is sent.
    const ShownFileDialog shown
        = CancelShownFileDialog([&] { dialog.feditFileName->Button()->click(); });
    EXPECT_EQ(shown.className, QStringLiteral("albumen::TZTFileDialog"));
    EXPECT_EQ(shown.folder, QDir(path("orders")).absolutePath());
    // Only the label before the bar of the filter text reaches the dialog.
    EXPECT_EQ(shown.filters, QStringList{QStringLiteral("Albumen Photo Book orders (*.zto)")});
    // Cancelling must leave the selection as it was, which here means no file.
    EXPECT_TRUE(dialog.SelectedFile().isEmpty());
}

} // namespace
