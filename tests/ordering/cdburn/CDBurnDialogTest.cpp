/*
 * Drives the disc burning dialog against a pseudo drive, an image file in place of a disc, so that
 * writing and comparing take place without hardware. The burning tests build an order archive,
 * hand it to the dialog, wait until polling enables the burn button and click it. That click
 * returns only when the burn has ended, so timers are set up beforehand to measure or cancel while
 * it runs. A message hook records the keys of the messages, which tell how the burn ended. The
 * dialog tests skip where xorriso or libburn cannot be used.
 */
#include "ordering/cdburn/CDBurnDialog.h"
#include "../TransferFixture.h"
#include "CpuTime.h"
#include "TestSupport.h"
#include "controls/ZTCustomComboEdit.h"
#include "foundation/crypto/PC1.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/files/ZipTools.h"
#include "foundation/ui/MessageDialogs.h"
#include "foundation/ui/Progress.h"
#include "ordering/OrderingEntryPoints.h"
#include "ordering/wizard/OrderDialogHooks.h"
#include "platform/burn/DiscBurner.h"
#include "platform/zip/ZipArchiveWriter.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace albumen;
using namespace albumen::test;

// A name that does not fit is replaced as a whole, not shortened or transcribed. Greek letters
// lead to order.zto, and so does a plain name of 66 + 4 = 70 characters, while German umlauts stay
// as they are.
TEST(CDBurnNames, NamesThatDoNotFitGoToTheDiscAsOrderZto)
{
    const struct {
        QString file;
        const char* onDisc;
    } cases[] = {
        {QStringLiteral("/o/Order - Summer Trip.zto"), "Order - Summer Trip.zto"},
        {QStringLiteral("/o/Bestellung - Grüße.zto"), "Bestellung - Grüße.zto"},
        {QStringLiteral("/o/Order - \u0398\u03AC\u03BB\u03B1\u03C3\u03C3\u03B1.zto"), "order.zto"},
        {QStringLiteral("/o/") + QString(66, u'x') + QStringLiteral(".zto"), "order.zto"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NameOnDisc(c.file), QString::fromUtf8(c.onDisc)) << c.file.toStdString();
}

namespace {

class CDBurnDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // ListDisc needs this program to read the finished image back independently of the code
        // that wrote it.
        if (QStandardPaths::findExecutable(QStringLiteral("xorriso")).isEmpty())
            GTEST_SKIP() << "xorriso is not installed";
        if (!disc::Start())
            GTEST_SKIP() << "libburn does not start here";
        sandbox = std::make_unique<TransferSandbox>();
        sandbox->SetConfig(QStringLiteral("settings"), QStringLiteral("title"),
            QStringLiteral("Albumen Photo Book"));
        // The dialog speaks the program's language file beside the program.
        QFile::copy(sourceDir() + QStringLiteral("/data/edition/albumen.lng"),
            ProgramFile() + QStringLiteral(".lng"));
        WriteFileBytes(ProgramFile() + QStringLiteral(".ini"), "[common]\r\nlanguage=English\r\n");
        RegisterVirtualPath(QStringLiteral("_orders"), dir.filePath(QStringLiteral("orders")),
            VirtualPathCreateFolder);
        RegisterVirtualPath(
            QStringLiteral("wtmp"), dir.filePath(QStringLiteral("wtmp")), VirtualPathCreateFolder);
        image = dir.filePath(QStringLiteral("disc.iso"));
        // The list of pseudo drives belongs to the process and not to the fixture, so leftovers
        // are cleared before this test's image is added.
        disc::ClearPseudoDrives();
        disc::AddPseudoDrive(image);
        // Keeps the message key only, which is the same in every interface language.
        SetOrderMessageHook([this](const QString& key, const QString&, int) { messages << key; });
    }

    // Runs even when SetUp has skipped; sandbox is then null and the reset does nothing. The hooks
    // go because their lambdas hold the fixture, which is destroyed next.
    void TearDown() override
    {
        SetOrderMessageHook({});
        disc::ClearPseudoDrives();
        disc::SetBeforeCompareHook({});
        sandbox.reset();
    }

    // Packs random bytes into an order archive without compression, so the file is a little larger
    // than size and its place in the image can be reckoned with. The enciphered header goes into
    // the archive comment.
    QString MakeOrder(const QString& name, qsizetype size)
    {
        const QString file = dir.filePath(QStringLiteral("orders/") + name);
        const QString data = dir.filePath(QStringLiteral("payload.bin"));
        EXPECT_TRUE(WriteFileBytes(data, RandomBytes(size, 9)));
        zip::ZipArchiveWriter writer(file);
        writer.addFile(data, QStringLiteral("project.dat"), zip::EntryCompression::Store);
        writer.setComment(PC1Encrypt("[ORDER]\r\nlastname=Berg\r\n", ArchiveCommentKey));
        writer.close();
        return file;
    }

    // The drive is polled while the event loop runs, so the button becomes enabled some time after
    // the dialog is shown. The wait keeps the loop going and gives up after 10 seconds.
    static bool WaitForBurnButton(TfrmCDBurn& dialog)
    {
        return QTest::qWaitFor([&dialog] { return dialog.btBurn->isEnabled(); }, 10000);
    }

    QString ListDisc()
    {
        QProcess xorriso;
        xorriso.start(QStringLiteral("xorriso"),
            {QStringLiteral("-indev"), image, QStringLiteral("-ls"), QStringLiteral("/")});
        xorriso.waitForFinished(30000);
        return QString::fromUtf8(xorriso.readAllStandardOutput());
    }

    QTemporaryDir dir;
    std::unique_ptr<TransferSandbox> sandbox;
    QString image;
    QStringList messages;
};

} // namespace

TEST_F(CDBurnDialog, PresetOrderIsWrittenToTheReadyDriveAndVerified)
{
    const QString order = MakeOrder(
        QStringLiteral("Order - \u0398\u03AC\u03BB\u03B1\u03C3\u03C3\u03B1.zto"), 200000);
    TfrmCDBurn dialog;
    EXPECT_EQ(dialog.size(), QSize(442, 243));
    ASSERT_TRUE(dialog.PrepareBurn(order));
    ASSERT_GE(dialog.cbDrives->count(), 1);
    // The pseudo drive is taken as the last entry, because a real writer of the machine may be
    // listed before it.
    dialog.cbDrives->setCurrentIndex(dialog.cbDrives->count() - 1);
    EXPECT_EQ(dialog.SelectedDrive(), QStringLiteral("stdio:") + image);
    // With an order handed in there is nothing to choose, so the file field is hidden.
    EXPECT_TRUE(dialog.feditFileName->isHidden());
    // The UI thread keeps running while the drive is polled and the disc is written:
    // the longest gap between two ticks of a 10-ms timer is measured throughout, less the
    // time the thread waited for a processor (a busy machine's share, not the dialog's).
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0;
    qint64 lastWait = threadRunQueueWaitMilliseconds();
    qint64 longestGap = 0;
    int animationFrames = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed(), waited = threadRunQueueWaitMilliseconds();
        // For example, ticks at 100 and 180 ms with 30 ms spent waiting for a processor count as a
        // gap of 180 - 100 - 30 = 50 ms.
        longestGap = std::max(longestGap, now - lastTick - (waited - lastWait));
        lastTick = now;
        lastWait = waited;
        // The progress window is gone when the click returns, so its frame count has to be read
        // while it is up.
        if (auto* window = qobject_cast<TProgressWindow*>(QApplication::activeModalWidget()))
            animationFrames = window->FrameCount();
    });
    ticker.start(10);
    dialog.show();
    ASSERT_TRUE(WaitForBurnButton(dialog));
    // Blocks until writing and comparing are done; the ticker goes on firing from the event loop
    // run inside.
    dialog.btBurn->click();
    ticker.stop();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u',').toStdString();
    EXPECT_EQ(dialog.result(), int(mrOk));
    // The disc animation, not the general wait animation (15 frames).
    EXPECT_EQ(animationFrames, 16);
    // 50 ms on a quiet machine; the bound leaves room for the scheduler and still catches a
    // drive check on the UI thread (which waits up to seconds).
    EXPECT_LT(longestGap, 250) << "longest stall of the UI thread in ms";
    std::printf("longest UI stall while polling and writing: %lld ms\n", longestGap);
    EXPECT_TRUE(ListDisc().contains(QStringLiteral("'order.zto'")));
    // No copy under the name used on the disc may be left in the temporary folder.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("wtmp/order.zto"))));
}

TEST_F(CDBurnDialog, FailedComparisonIsAWriteErrorAndCancelIsCancelled)
{
    // At 6 MiB the order makes up nearly all of the image, so that the damage done below, 1 MiB
    // before the end, falls into its data.
    const QString order = MakeOrder(QStringLiteral("Order - Trip.zto"), 6 * 1024 * 1024);
    TfrmCDBurn dialog;
    ASSERT_TRUE(dialog.PrepareBurn(QString()));
    dialog.cbDrives->setCurrentIndex(dialog.cbDrives->count() - 1);
    EXPECT_FALSE(dialog.feditFileName->isHidden());
    dialog.PickFile(dir.filePath(QStringLiteral("payload.bin"))); // no order: ignored
    EXPECT_TRUE(dialog.OrderFile().isEmpty());
    // Takes the place of the file dialog, which would block the test, and checks the filter made
    // from the configured title.
    dialog.ChooseFile = [&](const QString& filter, const QString&) {
        EXPECT_EQ(filter, QStringLiteral("Albumen Photo Book orders (*.zto)|*.zto"));
        return order;
    };
    dialog.feditFileName->Button()->click();
    EXPECT_EQ(dialog.OrderFile(), order);
    dialog.show();
    ASSERT_TRUE(WaitForBurnButton(dialog));

    // Called after writing and before comparing, so the image differs from the order although the
    // writing itself went well.
    disc::SetBeforeCompareHook([this](const QString&) {
        QFile disc(image);
        ASSERT_TRUE(disc.open(QIODevice::ReadWrite));
        disc.seek(disc.size() - 1024 * 1024);
        disc.write("damaged");
    });
    dialog.btBurn->click();
    EXPECT_EQ(messages, QStringList{QStringLiteral("MsgWriteError")});
    EXPECT_TRUE(dialog.isVisible());
    // After a failure the dialog stays open and goes on polling, so another attempt is possible.
    EXPECT_TRUE(dialog.Timer->isActive());
    // Without the damage the next burn has no reason to fail, so the message that follows can come
    // only from the cancel.
    disc::SetBeforeCompareHook({});

    ASSERT_TRUE(WaitForBurnButton(dialog));
    auto* poll = new QTimer(&dialog);
    // The click on the burn button blocks, so a timer has to find the progress window and press
    // its cancel button from inside. The timer stops first, so cancel is pressed once.
    QObject::connect(poll, &QTimer::timeout, poll, [poll] {
        if (auto* window = qobject_cast<TProgressWindow*>(QApplication::activeModalWidget())) {
            poll->stop();
            window->btCancel->click();
        }
    });
    poll->start(5);
    messages.clear();
    dialog.btBurn->click();
    EXPECT_EQ(messages, QStringList{QStringLiteral("MsgCanceled")});
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.Timer->isActive());
}

TEST_F(CDBurnDialog, WithoutWritersNothingCanBeBurnt)
{
    disc::ClearPseudoDrives();
    // A real writer would still be listed after the pseudo drives are cleared, and the checks for
    // an empty list would not hold.
    if (!disc::ScanWriters().isEmpty())
        GTEST_SKIP() << "this machine has a disc writer of its own";
    EXPECT_FALSE(HasCDWriter());
    const QString order = MakeOrder(QStringLiteral("Order - Trip.zto"), 1000);
    TfrmCDBurn dialog;
    ASSERT_TRUE(dialog.PrepareBurn(order));
    EXPECT_EQ(dialog.cbDrives->count(), 0);
    // One poll is made by hand, then 600 ms are left for a late answer; the button has to stay
    // disabled through both.
    dialog.TimerTimer();
    QTest::qWait(600);
    EXPECT_FALSE(dialog.btBurn->isEnabled());
}
