/*
 * Runs uploads and downloads through their modal progress window against local test servers.
 * ExecuteFtpUpload and DownloadFile return only when the transfer is over, so a test that wants to
 * watch or cancel one hands an action to OnWindow beforehand. The action gets the open window and
 * usually hooks its Progress signal, from which it reads the widgets or presses a key or button.
 * The outcome is then judged by the returned status, the files and what the servers recorded.
 */
#include "TransferFixture.h"
#include "foundation/settings/ZTEnvironment.h"
#include "ordering/FtpDownloadWindow.h"
#include "ordering/FtpUploadWindow.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

using namespace albumen;
using namespace albumen::test;

namespace {

class FtpTransferWindowTest : public TransferFixture {
protected:
    QString OrderFile() const { return servers.scratch() + QStringLiteral("/order.zto"); }
    QString Target() const { return servers.scratch() + QStringLiteral("/prices.dat"); }

    // Runs the action on the transfer window as soon as it is shown.
    void OnWindow(std::function<void(TFtpTransferWindow&)> action)
    {
        // The transfer calls block until their window is done, so the poll has to start before
        // them; it then fires from the event loop that runs the modal window.
        auto* poll = new QTimer(QCoreApplication::instance());
        poll->setInterval(5);
        QObject::connect(poll, &QTimer::timeout, poll, [poll, action] {
            if (auto* window
                = qobject_cast<TFtpTransferWindow*>(QApplication::activeModalWidget())) {
                // The timer is stopped before the action runs, so an event loop inside the action
                // cannot start it a second time. It is deleted later because its own handler,
                // which holds the action, is still running.
                poll->deleteLater();
                poll->stop();
                action(*window);
            }
        });
        poll->start();
    }
};

} // namespace

TEST_F(FtpTransferWindowTest, UploadRunsInItsWindowAndReturnsTheConfirmedStatus)
{
    StartServers();
    const QByteArray data = RandomBytes(2 * 1024 * 1024, 31);
    ASSERT_TRUE(WriteFileBytes(OrderFile(), data));
    QString title;
    int lastBar = -1;
    OnWindow([&](TFtpTransferWindow& window) {
        title = window.windowTitle();
        EXPECT_EQ(window.FrameCount(), 15);
        // The bar's value is copied out at each figure, as the window cannot be relied on once
        // ExecuteFtpUpload has returned.
        QObject::connect(window.Sync(), &TTransferSync::Progress, &window,
            [&window, &lastBar](int, int) { lastBar = window.ProgressBar->value(); });
    });
    QString remoteName;
    EXPECT_EQ(ExecuteFtpUpload(OrderFile(), true, remoteName, QStringLiteral("Sending the order"),
                  QStringLiteral("upload"), timings),
        tsDone);
    EXPECT_EQ(title, QStringLiteral("Sending the order"));
    // The remote name is an MD5 written in hex, hence 32 characters.
    EXPECT_EQ(remoteName.size(), 32);
    EXPECT_EQ(FileBytes(servers.root() + QLatin1Char('/') + remoteName), data);
    EXPECT_EQ(lastBar, 100);
    // 2 * 1024 * 1024 is 2097152: the transfer script is asked exactly once to confirm the full
    // size.
    EXPECT_EQ(servers.httpRequests().filter(QStringLiteral("ztosize=2097152")).size(), 1);
}

TEST_F(FtpTransferWindowTest, UploadWithoutTransferScriptShowsNoWindow)
{
    StartServers({QStringLiteral("--probe-answer"), QStringLiteral("ok")});
    ASSERT_TRUE(WriteFileBytes(OrderFile(), "order"));
    // The script is probed several times before the upload is given up; a short pause keeps that
    // quick.
    timings.ProbePauseMs = 1;
    bool shown = false;
    OnWindow([&](TFtpTransferWindow&) { shown = true; });
    QString remoteName = QStringLiteral("unchanged");
    EXPECT_EQ(
        ExecuteFtpUpload(OrderFile(), true, remoteName, {}, QStringLiteral("upload"), timings),
        tsError);
    // Gives the 5 ms poll several turns, so that a window shown late would still be noticed.
    QTest::qWait(30);
    EXPECT_FALSE(shown);
    // An upload that fails in its preparation must leave the caller's name as it was.
    EXPECT_EQ(remoteName, QStringLiteral("unchanged"));
}

TEST_F(FtpTransferWindowTest, EscapeOnTheWindowCancelsTheUpload)
{
    StartServers({QStringLiteral("--throttle"), QStringLiteral("200000")});
    ASSERT_TRUE(WriteFileBytes(OrderFile(), RandomBytes(8 * 1024 * 1024, 32)));
    OnWindow([](TFtpTransferWindow& window) {
        // Once bytes flow, Esc stands for the Cancel button; Alt+F4 and the close box never close.
        QObject::connect(window.Sync(), &TTransferSync::Progress, &window, [&window](int, int) {
            QTest::keyClick(&window, Qt::Key_F4, Qt::AltModifier);
            window.close();
            EXPECT_TRUE(window.isVisible());
            QTest::keyClick(&window, Qt::Key_Escape);
        });
    });
    QElapsedTimer clock;
    clock.start();
    QString remoteName;
    EXPECT_EQ(
        ExecuteFtpUpload(OrderFile(), true, remoteName, {}, QStringLiteral("upload"), timings),
        tsCancelled);
    // At 200000 bytes a second the 8 MB would take about 42 s, so ending within 10 s shows that
    // Esc stopped the transfer.
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_TRUE(servers.httpRequests().filter(QStringLiteral("ztosize=")).isEmpty());
}

TEST_F(FtpTransferWindowTest, CancelBeforeTheThreadStartsTransfersNothing)
{
    StartServers();
    ASSERT_TRUE(WriteFileBytes(OrderFile(), "order"));
    OnWindow([](TFtpTransferWindow& window) {
        // The window is shown before it has a thread; the null pointer proves that the click below
        // falls into that gap.
        EXPECT_EQ(window.Thread(), nullptr);
        window.btCancel->click();
    });
    QString remoteName;
    EXPECT_EQ(
        ExecuteFtpUpload(OrderFile(), true, remoteName, {}, QStringLiteral("upload"), timings),
        tsCancelled);
    EXPECT_FALSE(servers.ftpCommands().contains(QStringLiteral("APPE ") + remoteName));
}

TEST_F(FtpTransferWindowTest, DownloadReplacesTheTargetOrKeepsItOnCancel)
{
    // The service below needs the port of the running server, so the start comes first.
    StartServers();
    SetService(QStringLiteral("ftp_prices"), QStringLiteral("127.0.0.1:%1").arg(servers.ftpPort()));
    const QByteArray data = RandomBytes(1024 * 1024, 33);
    ASSERT_TRUE(WriteFileBytes(servers.root() + QStringLiteral("/prices.dat"), data));
    ASSERT_TRUE(WriteFileBytes(Target(), "old prices"));
    EXPECT_EQ(
        DownloadFile(QStringLiteral("ftp_prices"), QStringLiteral("prices.dat"), Target(), timings),
        tsDone);
    EXPECT_EQ(FileBytes(Target()), data);

    // A missing remote file is an error and leaves the good file alone.
    EXPECT_EQ(
        DownloadFile(QStringLiteral("ftp_prices"), QStringLiteral("none.dat"), Target(), timings),
        tsError);
    EXPECT_EQ(FileBytes(Target()), data);
    EXPECT_FALSE(QFileInfo::exists(PartFileName(Target())));
}

TEST_F(FtpTransferWindowTest, CancelClosesTheDownloadWindowAtOnce)
{
    StartServers({QStringLiteral("--throttle"), QStringLiteral("200000")});
    SetService(QStringLiteral("ftp_prices"), QStringLiteral("127.0.0.1:%1").arg(servers.ftpPort()));
    ASSERT_TRUE(WriteFileBytes(
        servers.root() + QStringLiteral("/prices.dat"), RandomBytes(8 * 1024 * 1024, 34)));
    ASSERT_TRUE(WriteFileBytes(Target(), "old prices"));
    // The status line comes from the window's section of the language file.
    ASSERT_TRUE(WriteFileBytes(ProgramFile() + QStringLiteral(".lng"),
        "$ENGLISH\r\n[frmFtpTransfer]\r\nTxtTransfer=\"%d:%s left\"\r\n"));
    // Selects the $ENGLISH block written above. Both files must be in place before DownloadFile
    // opens the window, or the status line would not have the expected wording.
    ASSERT_TRUE(
        WriteFileBytes(ProgramFile() + QStringLiteral(".ini"), "[common]\r\nlanguage=ENGLISH\r\n"));
    QString status;
    OnWindow([&status](TFtpTransferWindow& window) {
        QObject::connect(
            window.Sync(), &TTransferSync::Progress, &window, [&window, &status](int, int) {
                // The text is taken before the click, because the click ends the transfer and
                // closes the window.
                status = window.labStatus->text();
                window.btCancel->click();
            });
    });
    EXPECT_EQ(
        DownloadFile(QStringLiteral("ftp_prices"), QStringLiteral("prices.dat"), Target(), timings),
        tsCancelled);
    EXPECT_EQ(FileBytes(Target()), "old prices");
    EXPECT_FALSE(QFileInfo::exists(PartFileName(Target())));
    // The %d:%s of the language file is filled with minutes and two-digit seconds: "2:05 left"
    // matches, "2:5 left" does not.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+:\\d\\d left$")).match(status).hasMatch())
        << status.toStdString();
}
