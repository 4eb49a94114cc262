#include "UpdateFixture.h"

#include "LoopbackServers.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

namespace albumen::test {
namespace {

// The program update comes from the edition's "update" FTP service, a real FTP server here.
class UpdateDownload : public UpdateFixture {
protected:
    void SetUp() override
    {
        UpdateFixture::SetUp();
        ALBUMEN_REQUIRE_LOOPBACK_SERVERS();
        startServer();
        // GTEST_SKIP inside startServer leaves only that function, so the skip has to be asked for
        // here before the set-up goes on.
        if (IsSkipped())
            return;
        WriteUserIniValue(QStringLiteral("settings"), QStringLiteral("ftp_passive"), 1);
        TTransferTimings timings;
        timings.ConnectTimeoutMs = 3000;
        timings.ReadTimeoutMs = 3000;
        timings.HttpTimeoutMs = 3000;
        timings.DownloadSettleMs = 0;
        SetUpdateDownloadTimings(timings);
        setConfig("update", "priceupdate", "0");
        // Answers Yes to MsgUpgrade, which is what starts the download.
        answerYes = true;
        server.setAnswers(
            {{QStringLiteral("check"), Answer(QStringLiteral("3.1.3;setup-3.1.3.bin"))}});
    }

    // The port is known only once the server runs, so the configuration is written after the
    // start. A test calls this before RunCheck.
    void startFtp(const QStringList& options = {})
    {
        const QString error = ftp.start(options);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        setConfig("update", "server", QStringLiteral("127.0.0.1:%1").arg(ftp.ftpPort()));
        setConfig("update", "user", QString::fromLatin1(LoopbackServers::kUser));
        setConfig("update", "password", QString::fromLatin1(LoopbackServers::kPassword));
    }

    // served and target share the file name that the check's reply gives in SetUp; the three must
    // change together.
    QString served() const { return ftp.root() + QStringLiteral("/setup-3.1.3.bin"); }
    QString target() const { return path("downloads") + QStringLiteral("/setup-3.1.3.bin"); }

    LoopbackServers ftp;
};

TEST_F(UpdateDownload, TheUpdateIsSavedWholeAndNeverRun)
{
    startFtp();
    QByteArray payload(300 * 1024, Qt::Uninitialized);
    // The product runs through all byte values and the shifted term changes every 128 bytes, so
    // neighbouring stretches differ: byte 0 is 0, byte 256 is 2. Lost or altered bytes therefore
    // show up in the comparison.
    for (qsizetype i = 0; i < payload.size(); ++i)
        payload[i] = char((i * 131) ^ (i >> 7));
    WriteBytes(served(), payload);
    // An older download of the same name that was made executable stays no program.
    WriteBytes(target(), "#!/bin/sh\necho old\n");
    QFile::setPermissions(target(), QFile::permissions(target()) | QFile::ExeOwner);
    OpenedUrls opened;

    TfrmUpdate window;
    window.RemoveIdleHandler();
    window.RunCheck(TUpdateCheckSource::Command);

    EXPECT_EQ(
        messages, (QStringList{QStringLiteral("MsgUpgrade"), QStringLiteral("MsgUpgradeSaved")}));
    EXPECT_EQ(window.ModalResult(), 1); // the program goes on
    QProcess cmp;
    cmp.start(QStringLiteral("cmp"), {served(), target()});
    ASSERT_TRUE(cmp.waitForFinished(5000));
    EXPECT_EQ(cmp.exitCode(), 0) << cmp.readAllStandardOutput().toStdString();
    const QFileDevice::Permissions permissions = QFile::permissions(target());
    // Overwriting a file keeps its permissions, so the execute bit set above goes away only if the
    // download removes it.
    EXPECT_FALSE(
        permissions & (QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther));
    // The folder is handed to the desktop, not the downloaded file.
    EXPECT_EQ(opened.files, QStringList{path("downloads")});
    EXPECT_EQ(QDir(path("downloads")).entryList(QDir::Files),
        QStringList{QStringLiteral("setup-3.1.3.bin")});
}

TEST_F(UpdateDownload, ACancelledDownloadLeavesNoFile)
{
    // The slow server and the file of 1 MiB keep the transfer going long enough for the cancel
    // click.
    startFtp({QStringLiteral("--throttle"), QStringLiteral("20000")});
    WriteBytes(served(), QByteArray(1024 * 1024, 'u'));
    OpenedUrls opened;
    QTimer canceller;
    // Ticks while another window or none is modal are ignored; the timer stops only when the
    // transfer window and its button are found.
    QObject::connect(&canceller, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal->objectName() != QLatin1String("frmFtpTransfer"))
            return;
        if (auto* cancel = modal->findChild<QPushButton*>(QStringLiteral("btCancel"))) {
            canceller.stop();
            cancel->click();
        }
    });
    canceller.start(300);

    TfrmUpdate window;
    window.RemoveIdleHandler();
    window.RunCheck(TUpdateCheckSource::Command);

    EXPECT_EQ(messages, (QStringList{QStringLiteral("MsgUpgrade"), QStringLiteral("MsgAbort")}));
    EXPECT_EQ(window.ModalResult(), 0);
    // Hidden files are listed too, so a partial file under a dot name would also count.
    EXPECT_TRUE(QDir(path("downloads")).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(opened.files.isEmpty());
}

} // namespace
} // namespace albumen::test
