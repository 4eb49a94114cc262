/*
 * Checks how a project or order is sent to support: which files are offered, how each archive
 * version is prepared, which codes unlock the dialog and what it reports after an upload. The
 * plain tests call the helper functions directly. The dialog tests start the loopback servers,
 * point the emergency service at them and create their files before the dialog is built, because
 * its list is already filled by then. A click on OK returns when the attempt has ended; the
 * outcome is read from the message hook, the server's folder and the server's logs.
 */
#include "../TransferFixture.h"
#include "foundation/crypto/PC1.h"
#include "ordering/FtpTransferWindow.h"
#include "ordering/FtpUpload.h"
#include "platform/zip/ZipArchiveWriter.h"

#include "controls/FilterEdit.h"
#include "controls/ZTComboBox.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/files/ZipTools.h"
#include "foundation/ui/MessageDialogs.h"
#include "ordering/support/EmergencyDialog.h"
#include "ordering/support/SupportTransfer.h"
#include "ordering/wizard/OrderDialogHooks.h"
#include <QApplication>

#include <QPushButton>
#include <QTest>

using namespace albumen;
using namespace albumen::test;

// The separator takes a row only when both lists have entries: two projects and one order give 2 +
// 1 + 1 = 4 rows, while either list alone comes back unchanged.
TEST(SupportTransfer, ListOffersProjectsAndOrdersWithSeparatorsOnlyBetween)
{
    const QStringList projects{"/p/a.bri", "/p/b.bri"};
    const QStringList orders{"/o/x.zto"};
    EXPECT_EQ(SupportFileList(projects, {}), projects);
    EXPECT_EQ(SupportFileList({}, orders), orders); // orders on their own
    EXPECT_EQ(
        SupportFileList(projects, orders), (QStringList{"/p/a.bri", "/p/b.bri", "-", "/o/x.zto"}));
    EXPECT_TRUE(SupportFileList({}, {}).isEmpty());
}

// Version 2 is the one that is zipped together with its files folder; the other known versions are
// copied as they are. Numbers outside the known set, such as 4 and 103, give Unknown, so that a
// form the program does not know is refused instead of sent.
TEST(SupportTransfer, ArchiveVersionDecidesThePreparation)
{
    const struct {
        int version;
        TSupportPreparation preparation;
    } cases[] = {{ArchiveNone, TSupportPreparation::Unknown},
        {ArchiveOldProject, TSupportPreparation::Copy},
        {2, TSupportPreparation::ZipWithFilesFolder}, {3, TSupportPreparation::Copy},
        {4, TSupportPreparation::Unknown}, {ArchiveOldOrder, TSupportPreparation::Copy},
        {ArchiveOrder2, TSupportPreparation::Copy}, {ArchiveOrder3, TSupportPreparation::Copy},
        {103, TSupportPreparation::Unknown}};
    for (const auto& c : cases)
        EXPECT_EQ(SupportPreparationFor(c.version), c.preparation) << c.version;
}

TEST(SupportTransfer, CodesAreOursExactly)
{
    EXPECT_EQ(QString::fromLatin1(SupportTransferCodes[0]).size(), 15);
    EXPECT_EQ(QString::fromLatin1(SupportTransferCodes[1]).size(), 13);
    for (const char* code : SupportTransferCodes) {
        EXPECT_TRUE(IsSupportTransferCode(QString::fromLatin1(code)));
        QString off = QString::fromLatin1(code);
        // Puts a different letter in the fifth place whatever stands there: an A becomes B, and
        // anything else becomes A.
        off[4] = off[4] == u'A' ? u'B' : u'A';
        EXPECT_FALSE(IsSupportTransferCode(off));
        // The comparison minds capitals. The dialog's field turns typed letters into capitals, so
        // a customer need not care.
        EXPECT_FALSE(IsSupportTransferCode(QString::fromLatin1(code).toLower()));
        EXPECT_FALSE(IsSupportTransferCode(QString::fromLatin1(code) + u'X'));
    }
}

namespace {

class SupportDialog : public TransferFixture {
protected:
    void SetUp() override
    {
        TransferFixture::SetUp();
        // A skip or fatal failure in the base SetUp leaves only that function, so it is checked
        // here before the servers' folder is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        RegisterVirtualPath(QStringLiteral("_projects"),
            servers.scratch() + QStringLiteral("/projects"), VirtualPathCreateFolder);
        RegisterVirtualPath(QStringLiteral("_orders"),
            servers.scratch() + QStringLiteral("/orders"), VirtualPathCreateFolder);
        RegisterVirtualPath(QStringLiteral("wtmp"), servers.scratch() + QStringLiteral("/wtmp"),
            VirtualPathCreateFolder);
        // Uploads started by the dialog take their time limits from here, not from the fixture.
        // TearDown puts default values back.
        SetOrderUploadTimings(timings);
        SetOrderMessageHook([this](const QString& key, const QString& text, int) {
            messages << key;
            texts << text;
        });
    }

    // The message hook holds the fixture and outlives the test unless it is cleared, so it goes
    // before the base takes the sandbox away.
    void TearDown() override
    {
        SetOrderMessageHook({});
        SetOrderUploadTimings({});
        TransferFixture::TearDown();
    }

    QString Orders() const { return servers.scratch() + QStringLiteral("/orders"); }
    QString Projects() const { return servers.scratch() + QStringLiteral("/projects"); }

    // An order file of the newest header form: an archive whose comment says so.
    QString MakeOrder(const QString& name, qsizetype size)
    {
        const QString file = Orders() + u'/' + name;
        // The payload lies beside the orders folder and not in it, so the dialog does not find it
        // when it looks for orders.
        const QString data = servers.scratch() + QStringLiteral("/payload.bin");
        EXPECT_TRUE(WriteFileBytes(data, RandomBytes(size, 5)));
        zip::ZipArchiveWriter writer(file);
        writer.addFile(data, QStringLiteral("project.dat"), zip::EntryCompression::Store);
        writer.setComment(QString::fromLatin1(
            PC1Encrypt("[order]\r\nversion=3\r\nlastname=Berg\r\n", ArchiveCommentKey))
                              .toLatin1());
        writer.close();
        return file;
    }

    QStringList messages;
    QStringList texts;
};

} // namespace

TEST_F(SupportDialog, CodeTypedInLowerCaseUnlocksAndAnOrderArrivesByteEqual)
{
    StartServers();
    SetService(QStringLiteral("emergency"), QStringLiteral("127.0.0.1:%1").arg(servers.ftpPort()));
    const QString order = MakeOrder(QStringLiteral("Order - Trip.zto"), 300 * 1024);
    // Checks the test's own data first: an archive not recognised as an order would be refused
    // during preparation and the upload never reached.
    ASSERT_GE(GetProjectFileVersion(order), int(ArchiveOldOrder));
    TfrmEmergency dialog;
    EXPECT_EQ(dialog.size(), QSize(376, 150));
    ASSERT_EQ(dialog.cbFiles->count(), 1); // no project: the order stands alone
    EXPECT_EQ(dialog.cbFiles->itemText(0), QStringLiteral("Order - Trip.zto"));
    EXPECT_FALSE(dialog.btOK->isEnabled());
    // Typed key by key, so that the field's own handling of input runs, as it does for a customer.
    QTest::keyClicks(dialog.feditTransferCode, QStringLiteral("albumenhelpmf"));
    EXPECT_FALSE(dialog.btOK->isEnabled()); // one letter off
    dialog.feditTransferCode->clear();
    QTest::keyClicks(dialog.feditTransferCode, QStringLiteral("albumenhelpme"));
    EXPECT_EQ(dialog.feditTransferCode->text(), QStringLiteral("ALBUMENHELPME"));
    ASSERT_TRUE(dialog.btOK->isEnabled());
    dialog.show();
    // Returns only after the upload has ended and its message has been recorded.
    dialog.btOK->click();
    EXPECT_EQ(messages, QStringList{QStringLiteral("MsgOK")});
    EXPECT_EQ(dialog.result(), int(mrOk));
    const QString transfer = dialog.TransferFile();
    // The file arrives under a name made from the transfer file, not from the order, so the same
    // function is used to find it in the server's folder.
    const QString remote = MakeRemoteName(transfer);
    EXPECT_EQ(FileBytes(servers.root() + u'/' + remote), FileBytes(order));
    // The order is larger than its payload of 300 * 1024 = 307200 bytes, so the size is taken from
    // the finished file. One request, and no more, has to report it.
    EXPECT_EQ(servers.httpRequests()
                  .filter(QStringLiteral("ztosize=%1").arg(QFileInfo(order).size()))
                  .size(),
        1);
}

TEST_F(SupportDialog, UnknownFilesAreRefusedAtOnceAndNothingStaysBehind)
{
    StartServers();
    SetService(QStringLiteral("emergency"), QStringLiteral("127.0.0.1:%1").arg(servers.ftpPort()));
    ASSERT_TRUE(WriteFileBytes(Projects() + QStringLiteral("/Broken.bri"), "not an archive"));
    MakeOrder(QStringLiteral("Order - Trip.zto"), 1000);
    QString transfer;
    {
        TfrmEmergency dialog;
        // One project, the separator and one order stand in rows 0, 1 and 2, so the broken project
        // is picked with 0 and the order with 2.
        ASSERT_EQ(dialog.cbFiles->count(), 3);
        EXPECT_EQ(dialog.cbFiles->itemText(1), QStringLiteral("-"));
        dialog.cbFiles->setCurrentIndex(0);
        dialog.feditTransferCode->setText(QString::fromLatin1(SupportTransferCodes[0]));
        ASSERT_TRUE(dialog.btOK->isEnabled());
        dialog.btOK->click();
        ASSERT_EQ(messages, QStringList{QStringLiteral("MsgPrepareError")});
        // Text that is no archive is read as version 0, and the message names that number.
        EXPECT_TRUE(texts[0].contains(QStringLiteral("\r\nUnknown file version 0")));
        // The refusal comes before any connection: the FTP server has not seen a single command.
        EXPECT_TRUE(servers.ftpCommands().isEmpty());
        EXPECT_TRUE(dialog.TransferFile().isEmpty());

        dialog.cbFiles->setCurrentIndex(2);
        // Emptied so that the comparison below sees the second attempt alone.
        messages.clear();
        dialog.btOK->click();
        EXPECT_EQ(messages, QStringList{QStringLiteral("MsgOK")});
        transfer = dialog.TransferFile();
        EXPECT_TRUE(QFileInfo::exists(transfer));
    }
    EXPECT_FALSE(QFileInfo::exists(transfer)); // the dialog took it with it
    EXPECT_TRUE(QDir(servers.scratch() + QStringLiteral("/wtmp")).isEmpty());
}

TEST_F(SupportDialog, CancelKeepsTheDialogAndFailuresSayError)
{
    // The slowed server keeps 2 MiB under way long enough for the cancel to arrive in the middle
    // of the transfer.
    StartServers({QStringLiteral("--throttle"), QStringLiteral("200000")});
    SetService(QStringLiteral("emergency"), QStringLiteral("127.0.0.1:%1").arg(servers.ftpPort()));
    MakeOrder(QStringLiteral("Order - Big.zto"), 2 * 1024 * 1024);
    TfrmEmergency dialog;
    dialog.feditTransferCode->setText(QString::fromLatin1(SupportTransferCodes[1]));
    dialog.show();
    auto* poll = new QTimer(&dialog);
    QObject::connect(poll, &QTimer::timeout, poll, [poll] {
        if (auto* window = qobject_cast<TFtpTransferWindow*>(QApplication::activeModalWidget())) {
            poll->stop();
            // Cancelling on a progress signal makes sure data is already moving. The window is the
            // context object, so the connection ends with it.
            QObject::connect(window->Sync(), &TTransferSync::Progress, window,
                [window](int, int) { window->btCancel->click(); });
        }
    });
    poll->start(10);
    dialog.btOK->click();
    EXPECT_EQ(messages, QStringList{QStringLiteral("MsgAbort")});
    EXPECT_TRUE(dialog.isVisible());

    // The same dialog tries again at a port where nobody listens. Writing the setting also resets
    // the loaded configuration, so the second attempt uses the new address.
    SetService(
        QStringLiteral("emergency"), QStringLiteral("127.0.0.1:%1").arg(unusedLoopbackPort()));
    messages.clear();
    dialog.btOK->click();
    EXPECT_EQ(messages, QStringList{QStringLiteral("MsgError")});
    EXPECT_TRUE(dialog.isVisible());
}
