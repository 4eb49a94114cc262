/*
 * Runs FTP downloads against a local test server and checks the status, the bytes of the target
 * and that no part file stays behind. Download prepares a thread with the fixture's timings and
 * hands it to Run; the cancel tests build the thread themselves because their Progress handlers
 * need it. The target may change only when a transfer ends well, so most tests first put an older
 * file there and compare it afterwards. StartLibraryServers has to come before a transfer, as it
 * writes the service's address.
 */
#include "TransferFixture.h"
#include "ordering/FtpTransfer.h"

#include <QDir>
#include <QFileInfo>

using namespace albumen;
using namespace albumen::test;

namespace {

class FtpDownloadTest : public TransferFixture {
protected:
    QString Target() const { return servers.scratch() + QStringLiteral("/package.zip"); }

    TTransferStatus Download(const QString& remoteFile, int limitMs = 60000)
    {
        // Declared before the thread, which is given its address, so that it is destroyed after
        // the thread.
        TFtpDownloadSync sync;
        std::unique_ptr<TFtpDownloadThread> thread
            = PrepareTransfer(QStringLiteral("ftp_library"), remoteFile, Target(), &sync, timings);
        return Run(*thread, sync, limitMs);
    }

    void StartLibraryServers(const QStringList& options = {})
    {
        // The servers come first because the service section below needs the port they listen on.
        StartServers(options);
        SetService(
            QStringLiteral("ftp_library"), QStringLiteral("127.0.0.1:%1").arg(servers.ftpPort()));
    }

    const QByteArray oldTarget = "the good file the user already has";
};

} // namespace

TEST_F(FtpDownloadTest, ReplacesTheTargetInEitherModeAndFromTheServiceFolder)
{
    StartLibraryServers();
    const QByteArray data = RandomBytes(3 * 1024 * 1024, 21);
    QDir(servers.root()).mkpath(QStringLiteral("packages"));
    ASSERT_TRUE(WriteFileBytes(servers.root() + QStringLiteral("/top.zip"), data));
    ASSERT_TRUE(WriteFileBytes(servers.root() + QStringLiteral("/packages/pack.zip"), data));
    struct Case {
        const char* passive;
        const char* remoteDir;
        const char* remoteFile;
    };
    // The first two cases differ in the passive setting alone; the third takes its file from a
    // subfolder named by the service's remotedir.
    const Case cases[]
        = {{"1", "", "top.zip"}, {"0", "", "top.zip"}, {"1", "packages", "pack.zip"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.passive) + " " + c.remoteDir);
        SetPassive(QByteArray(c.passive) == "1");
        sandbox->SetConfig(QStringLiteral("ftp_library"), QStringLiteral("remotedir"),
            QString::fromLatin1(c.remoteDir));
        ASSERT_TRUE(WriteFileBytes(Target(), oldTarget));
        // Emptied for each case so that the last figure checked below comes from this download and
        // not from the one before.
        percents.clear();
        EXPECT_EQ(Download(QString::fromLatin1(c.remoteFile)), tsDone);
        EXPECT_EQ(FileBytes(Target()), data);
        EXPECT_FALSE(QFileInfo::exists(PartFileName(Target())));
        ASSERT_FALSE(percents.isEmpty());
        EXPECT_EQ(percents.last(), 100);
    }
    EXPECT_TRUE(servers.ftpCommands().contains(QStringLiteral("CWD packages")));
    // A failed first attempt would leave a line here even though the second one could still end
    // with tsDone.
    EXPECT_TRUE(LogLines().isEmpty()) << LogLines().join(QLatin1Char('\n')).toStdString();
}

TEST_F(FtpDownloadTest, FailuresKeepTheOldTarget)
{
    timings.ConnectTimeoutMs = 1000;
    timings.ReadTimeoutMs = 1000;
    struct Case {
        const char* name;
        QStringList options;
        const char* remoteFile;
        // One line for each failed attempt: 2 means that the retry was made and failed as well.
        int logLines;
    };
    const Case cases[] = {
        {"missing remote file", {}, "missing.zip", 2},
        {"missing service folder", {}, "top.zip", 2},
        {"fewer bytes than the server announced",
            {QStringLiteral("--size-bonus"), QStringLiteral("10")}, "top.zip", 2},
        // libcurl must not stop at the short figure and hand over a cut file as whole.
        {"more bytes than the server announced",
            {QStringLiteral("--size-bonus"), QStringLiteral("-10")}, "top.zip", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartLibraryServers(c.options);
        sandbox->SetConfig(QStringLiteral("ftp_library"), QStringLiteral("remotedir"),
            QString::fromLatin1(c.name) == QLatin1String("missing service folder")
                ? QStringLiteral("nowhere")
                : QString());
        // The file lies in the root in every case, so the "nowhere" case also shows that a missing
        // folder does not fall back to the root.
        ASSERT_TRUE(
            WriteFileBytes(servers.root() + QStringLiteral("/top.zip"), RandomBytes(100000, 22)));
        ASSERT_TRUE(WriteFileBytes(Target(), oldTarget));
        // Cleared once the servers run and the files are in place, so that the count below covers
        // this case's download alone.
        sandbox->ClearLog();
        EXPECT_EQ(Download(QString::fromLatin1(c.remoteFile)), tsError);
        EXPECT_EQ(FileBytes(Target()), oldTarget);
        EXPECT_FALSE(QFileInfo::exists(PartFileName(Target())));
        const QStringList lines = LogLines();
        ASSERT_EQ(lines.size(), c.logLines) << lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("TFtpDownloadThread.Execute-0: ")));
    }
}

TEST_F(FtpDownloadTest, TheSecondAttemptUsesTheOtherPassiveMode)
{
    StartLibraryServers({QStringLiteral("--refuse-passive")});
    const QByteArray data = RandomBytes(200000, 23);
    ASSERT_TRUE(WriteFileBytes(servers.root() + QStringLiteral("/top.zip"), data));
    EXPECT_EQ(Download(QStringLiteral("top.zip")), tsDone);
    EXPECT_EQ(FileBytes(Target()), data);
    // One line together with tsDone means that the first attempt failed and the second one fetched
    // the file.
    EXPECT_EQ(LogLines().size(), 1);
}

TEST_F(FtpDownloadTest, CancelEndsPromptlyAndKeepsTheOldTarget)
{
    StartLibraryServers({QStringLiteral("--throttle"), QStringLiteral("200000")});
    ASSERT_TRUE(WriteFileBytes(
        servers.root() + QStringLiteral("/top.zip"), RandomBytes(8 * 1024 * 1024, 24)));
    ASSERT_TRUE(WriteFileBytes(Target(), oldTarget));
    TFtpDownloadSync sync;
    std::unique_ptr<TFtpDownloadThread> thread = PrepareTransfer(
        QStringLiteral("ftp_library"), QStringLiteral("top.zip"), Target(), &sync, timings);
    QObject::connect(&sync, &TTransferSync::Progress, [&](int, int) {
        // Progress can arrive again after the cancel; the check skips figures delivered when the
        // transfer is no longer running.
        if (!thread->isFinished() && thread->Status() == tsRunning) {
            QElapsedTimer timer;
            timer.start();
            thread->Cancel();
            // a throttled whole download takes 40 s
            EXPECT_LT(timer.elapsed(), 15000);
        }
    });
    EXPECT_EQ(Run(*thread, sync, 10000), tsCancelled);
    EXPECT_EQ(FileBytes(Target()), oldTarget);
    EXPECT_FALSE(QFileInfo::exists(PartFileName(Target())));
}

TEST_F(FtpDownloadTest, CancelWhileTheFinishedFileIsShownKeepsTheOldTarget)
{
    StartLibraryServers();
    // far longer than the bound below, which a cancel that waits for it would pass
    timings.DownloadSettleMs = 60000;
    // Three bytes arrive almost at once, so the test soon reaches the settle time set above.
    ASSERT_TRUE(WriteFileBytes(servers.root() + QStringLiteral("/top.zip"), "new"));
    ASSERT_TRUE(WriteFileBytes(Target(), oldTarget));
    TFtpDownloadSync sync;
    std::unique_ptr<TFtpDownloadThread> thread = PrepareTransfer(
        QStringLiteral("ftp_library"), QStringLiteral("top.zip"), Target(), &sync, timings);
    // At 100 percent the bytes have all arrived, but the target must not have been replaced yet: a
    // cancel at this late point still has to leave the old file.
    QObject::connect(&sync, &TTransferSync::Progress, [&](int percent, int) {
        if (percent == 100)
            thread->Cancel();
    });
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(Run(*thread, sync, 30000), tsCancelled);
    EXPECT_LT(timer.elapsed(), 20000);
    EXPECT_EQ(FileBytes(Target()), oldTarget);
    EXPECT_FALSE(QFileInfo::exists(PartFileName(Target())));
}
