/*
 * Takes order uploads through all their stages against local FTP and HTTP servers: probing the
 * transfer script, sending the file, comparing the stored size and asking the script to confirm.
 * Prepare writes the order file and fills a request, which a TFtpUploadThread then carries out in
 * up to two attempts, the second in the other passive mode. Results are judged by the status, the
 * server's copy, the recorded commands and requests, and the log, where a failed attempt leaves a
 * line. StartServers must run before Prepare, because preparing already contacts the script.
 */
#include "ordering/FtpUpload.h"
#include "SilentListener.h"
#include "TransferFixture.h"
#include "foundation/crypto/EditionKeys.h"
#include "foundation/crypto/PC1.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <thread>

using namespace albumen;
using namespace albumen::test;

namespace {

class FtpUploadTest : public TransferFixture {
protected:
    // An order file of the given bytes in the test's scratch folder, prepared for upload.
    bool Prepare(const QByteArray& data, TFtpUploadRequest& request,
        const QString& section = QStringLiteral("upload"))
    {
        const QString file = servers.scratch() + QStringLiteral("/order.zto");
        // A failed write is reported here, while the return value is that of PrepareUpload alone,
        // so that callers can also expect false from it.
        EXPECT_TRUE(WriteFileBytes(file, data));
        return PrepareUpload(request, file, true, section, timings);
    }

    // Runs a whole upload of a prepared request, as the upload window does.
    TTransferStatus Upload(const TFtpUploadRequest& request)
    {
        // The sync object is declared before the thread that is given its address, so it is
        // destroyed after the thread.
        TFtpUploadSync sync;
        TFtpUploadThread thread(request, &sync, timings);
        return Run(thread, sync);
    }

    QString ServerFile(const TFtpUploadRequest& request) const
    {
        return servers.root() + QLatin1Char('/') + request.RemoteName;
    }

    QString ExpectedConfirmation(const TFtpUploadRequest& request, qint64 size) const
    {
        // The checksum is expected to be sent empty, so the size is what tells the script how much
        // was stored. A 5 MB order ends in "&ztosize=5242880&ztochecksum=".
        return QStringLiteral("/transfer.php?file=%1&ztosize=%2&ztochecksum=")
            .arg(request.RemoteName)
            .arg(size);
    }
};

// Serves commands such as EPRT, whose argument holds an address and port that change from run to
// run, so that a comparison with the whole line is not possible.
bool HasCommandStartingWith(const QStringList& commands, const QString& prefix)
{
    return std::any_of(
        commands.begin(), commands.end(), [&](const QString& c) { return c.startsWith(prefix); });
}

} // namespace

TEST(FtpUploadName, IsTheMd5OfSizeAndTime)
{
    const QDateTime time(QDate(2024, 3, 5), QTime(17, 8, 9));
    // The digits are the size 1234 followed by day 05, month 03, year 24 and the time 17:08:09,
    // without separators.
    const QByteArray expected
        = QCryptographicHash::hash("1234050324170809", QCryptographicHash::Md5).toHex();
    EXPECT_EQ(MakeRemoteName(1234, time), QString::fromLatin1(expected));
    // A file that does not exist counts as size -1 with a fixed date: "-1" is followed by day 30,
    // month 12, year 99 and midnight.
    EXPECT_EQ(MakeRemoteName(QStringLiteral("/no/such/file.zto")),
        QString::fromLatin1(
            QCryptographicHash::hash("-1301299000000", QCryptographicHash::Md5).toHex()));
}

TEST_F(FtpUploadTest, UploadsFiveMegabytesInEitherModeAndConfirmsExactly)
{
    StartServers();
    const QByteArray data = RandomBytes(5 * 1024 * 1024, 1);
    for (const QString& passive : {QStringLiteral("1"), QStringLiteral("0")}) {
        SCOPED_TRACE(passive == QLatin1String("1") ? "passive" : "active");
        SetPassive(passive == QLatin1String("1"));
        // The order file is rewritten with the same size, so within one second it would get the
        // same remote name. A copy left by the passive pass would then be found complete, and the
        // active pass would send nothing.
        QDir(servers.root()).removeRecursively();
        QDir().mkpath(servers.root());
        // The servers run through both passes and their records keep growing; these counts mark
        // where the current pass begins.
        const int requestsBefore = servers.httpRequests().size();
        const int commandsBefore = servers.ftpCommands().size();

        TFtpUploadRequest request;
        ASSERT_TRUE(Prepare(data, request));
        // The name depends on the file's size and time alone, so computing it again from the
        // untouched file must give the same result.
        EXPECT_EQ(request.RemoteName, MakeRemoteName(request.LocalFile));
        EXPECT_EQ(request.RemoteName.size(), 32);
        TFtpUploadSync sync;
        TFtpUploadThread thread(request, &sync, timings);
        percents.clear();
        EXPECT_EQ(Run(thread, sync), tsDone);

        EXPECT_EQ(FileBytes(ServerFile(request)), data);
        // The first request is the probe made by Prepare, with an empty file name; the second is
        // the confirmation. Anything more would mean a repeated question.
        EXPECT_EQ(servers.httpRequests().mid(requestsBefore),
            QStringList({QStringLiteral("/transfer.php?file="),
                ExpectedConfirmation(request, data.size())}));
        const QStringList commands = servers.ftpCommands().mid(commandsBefore);
        EXPECT_TRUE(commands.contains(QStringLiteral("APPE ") + request.RemoteName));
        // EPSV opens a passive data connection and EPRT an active one, so the recorded commands
        // show which mode was really used. The other command must be absent, as it would come from
        // a retry.
        if (passive == QLatin1String("1")) {
            EXPECT_TRUE(commands.contains(QStringLiteral("EPSV")));
            EXPECT_FALSE(HasCommandStartingWith(commands, QStringLiteral("EPRT")));
        } else {
            EXPECT_TRUE(HasCommandStartingWith(commands, QStringLiteral("EPRT ")));
            EXPECT_FALSE(commands.contains(QStringLiteral("EPSV")));
        }
        ASSERT_FALSE(percents.isEmpty());
        EXPECT_EQ(percents.last(), 100);
        EXPECT_TRUE(LogLines().isEmpty()) << LogLines().join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(FtpUploadTest, ACutConnectionIsResumedInTheOtherModeToAnIdenticalFile)
{
    const QByteArray data = RandomBytes(5 * 1024 * 1024, 2);
    struct Case {
        const char* name;
        QStringList options;
        qint64 lowestOffset; // where the second attempt may start
        qint64 highestOffset;
    };
    // Of the 5242880 bytes, a dropped tail of 5000 leaves 5237880 on the server, the one offset
    // the second case allows. The cut connection may leave any size from 1000000 up to one byte
    // less than the whole.
    const Case cases[] = {
        {"cut with an error reply", {QStringLiteral("--cut-after"), QStringLiteral("1000000")},
            1000000, data.size() - 1},
        // The server answers "complete" for a copy that lacks its end: only its size tells,
        // and it must be asked before the transfer script confirms anything.
        {"cut unnoticed near the end", {QStringLiteral("--drop-tail"), QStringLiteral("5000")},
            data.size() - 5000, data.size() - 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartServers(c.options);
        // Without an empty folder, the copy completed by the case before could be found under the
        // same name and leave nothing to cut.
        QDir(servers.root()).removeRecursively();
        QDir().mkpath(servers.root());
        sandbox->ClearLog();
        TFtpUploadRequest request;
        ASSERT_TRUE(Prepare(data, request));
        TFtpUploadSync sync;
        TFtpUploadThread thread(request, &sync, timings);
        EXPECT_EQ(Run(thread, sync), tsDone);
        EXPECT_EQ(FileBytes(ServerFile(request)), data);

        const QStringList commands = servers.ftpCommands();
        // Both attempts append under the same name, so the second adds to the first one's copy
        // instead of writing a new file.
        EXPECT_EQ(commands.count(QStringLiteral("APPE ") + request.RemoteName), 2);
        EXPECT_TRUE(HasCommandStartingWith(commands, QStringLiteral("EPRT ")));
        // The second attempt started where the first one's copy ended.
        EXPECT_GE(thread.Offset(), c.lowestOffset);
        EXPECT_LE(thread.Offset(), c.highestOffset);
        const QStringList lines = LogLines();
        // The single line belongs to the first attempt. In the second case it shows that a copy
        // that is too short counts as a failure, although the server had answered "complete".
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("TFtpUploadThread.Execute-0: ")))
            << lines[0].toStdString();
        // Comparing the whole list shows that the script was asked once and with the full size,
        // thus not after the first attempt.
        EXPECT_EQ(servers.httpRequests().filter(QStringLiteral("ztosize=")),
            QStringList{ExpectedConfirmation(request, data.size())});
    }
}

TEST_F(FtpUploadTest, ResumesFromTheServerCopyAndStartsOverWhenItIsLarger)
{
    StartServers();
    const QByteArray data = RandomBytes(2 * 1024 * 1024, 3);
    struct Case {
        const char* name;
        QByteArray serverCopy;
        qint64 expectedOffset;
    };
    // A shorter copy is continued from its end: half of 2097152 bytes gives the offset 1048576. A
    // copy of equal size leaves nothing to send. A larger one cannot be a beginning of the file,
    // so the upload starts at 0 and must replace it; appending would leave the surplus bytes in
    // front.
    const Case cases[] = {
        {"first half on the server", data.left(data.size() / 2), data.size() / 2},
        {"whole file on the server", data, data.size()},
        {"larger copy on the server", data + QByteArray(1000, 'x'), 0},
        {"a larger foreign file on the server", RandomBytes(data.size() + 8, 9), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFtpUploadRequest request;
        ASSERT_TRUE(Prepare(data, request));
        // The remote name is known only after Prepare, and the copy has to be there before the
        // thread asks for its size.
        ASSERT_TRUE(WriteFileBytes(ServerFile(request), c.serverCopy));
        TFtpUploadSync sync;
        TFtpUploadThread thread(request, &sync, timings);
        percents.clear();
        EXPECT_EQ(Run(thread, sync), tsDone);
        EXPECT_EQ(thread.Offset(), c.expectedOffset);
        EXPECT_EQ(FileBytes(ServerFile(request)), data);
        if (c.expectedOffset == data.size() / 2) {
            ASSERT_FALSE(percents.isEmpty());
            EXPECT_GE(percents.first(), 50); // the bar starts in the middle
        }
    }
}

TEST_F(FtpUploadTest, ConfirmationAnswers)
{
    // A case can ask up to ten times, so the pause between two questions is cut short.
    timings.ConfirmPauseMs = 20;
    const QByteArray data = RandomBytes(4096, 4);
    const auto option = [](const char* name, const char* value) {
        return QStringList{QString::fromLatin1(name), QString::fromLatin1(value)};
    };
    struct Case {
        const char* name;
        QStringList options;
        TTransferStatus status;
        int requests; // confirmation requests
    };
    // A service that never says "ok" is asked five times in each of the two attempts, and
    // the upload ends as transferred but not confirmed. Only a success page saying "ok"
    // confirms; a redirect is followed to it, five hops at most and only to http or https
    // (a failed request ends an attempt's confirmation at once).
    const Case cases[] = {
        {"ok with blanks", option("--confirm-answer", " ok "), tsDone, 1},
        {"upper case", option("--confirm-answer", "OK"), tsRunning, 10},
        {"another word", option("--confirm-answer", "wait"), tsRunning, 10},
        {"302 saying ok", option("--confirm-status", "302"), tsRunning, 10},
        {"300 saying ok", option("--confirm-status", "300"), tsRunning, 10},
        {"one redirect to ok", option("--confirm-redirects", "1"), tsDone, 1},
        {"five redirects to ok", option("--confirm-redirects", "5"), tsDone, 1},
        {"six redirects", option("--confirm-redirects", "6"), tsRunning, 2},
        {"redirect to a file",
            option("--confirm-status", "302")
                + option("--confirm-location", "file:///etc/hostname"),
            tsRunning, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartServers(c.options);
        TFtpUploadRequest request;
        ASSERT_TRUE(Prepare(data, request));
        EXPECT_EQ(Upload(request), c.status);
        // Counts confirmations, not redirect hops: five hops still give 1. The 10 stands for five
        // questions in each of two attempts, the 2 for one failed request in each.
        EXPECT_EQ(
            servers.httpRequests().filter(QStringLiteral("&ztosize=4096&ztochecksum=")).size(),
            c.requests);
        // The file is whole on the server in every case, even where the status stays tsRunning:
        // what is missing there is the confirmation, not the data.
        EXPECT_EQ(FileBytes(ServerFile(request)), data);
    }
}

// The transfer script says "ok" to anything, but the FTP server will not tell the size
// of what it holds after the upload: that is no proof of a complete order.
TEST_F(FtpUploadTest, AServerThatWillNotTellTheStoredSizeFailsTheUpload)
{
    StartServers({QStringLiteral("--refuse-size-after-upload")});
    const QByteArray data = RandomBytes(100000, 10);
    TFtpUploadRequest request;
    ASSERT_TRUE(Prepare(data, request));
    TFtpUploadSync sync;
    TFtpUploadThread thread(request, &sync, timings);
    EXPECT_EQ(Run(thread, sync), tsError);
    EXPECT_TRUE(request.Checksum.isEmpty());
    // The script would have said "ok"; that it was not asked shows that the size check comes
    // before the confirmation.
    EXPECT_TRUE(servers.httpRequests().filter(QStringLiteral("ztosize=")).isEmpty());
    const QStringList lines = LogLines();
    ASSERT_EQ(lines.size(), 2) << lines.join(QLatin1Char('\n')).toStdString();
    // The number in the log prefix is the attempt, counted from 0.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_TRUE(lines[attempt].startsWith(
            QStringLiteral("TFtpUploadThread.Execute-%1: ").arg(attempt)));
        EXPECT_TRUE(lines[attempt].contains(QStringLiteral("does not tell the size")))
            << lines[attempt].toStdString();
    }
}

TEST_F(FtpUploadTest, ConnectionFailuresEndInErrorWithALogLine)
{
    StartServers();
    SilentListener silent;
    timings.ConnectTimeoutMs = 1000;
    timings.ReadTimeoutMs = 1000;
    struct Case {
        const char* name;
        QString server;
        QString password;
    };
    const Case cases[] = {
        {"wrong password", QStringLiteral("127.0.0.1:%1").arg(servers.ftpPort()),
            QStringLiteral("wrong")},
        {"refused port", QStringLiteral("127.0.0.1:%1").arg(unusedLoopbackPort()), QString()},
        {"time-out", QStringLiteral("127.0.0.1:%1").arg(silent.port()), QString()},
    };
    const QByteArray data = RandomBytes(4096, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFtpUploadRequest request;
        ASSERT_TRUE(Prepare(data, request));
        // The faulty service is set only after Prepare has succeeded. The request was filled with
        // the working one, so its service is read again for the thread to use the new address and
        // password.
        SetService(QStringLiteral("upload"), c.server, c.password);
        request.Service = ReadFtpService(QStringLiteral("upload"));
        sandbox->ClearLog();
        TFtpUploadSync sync;
        TFtpUploadThread thread(request, &sync, timings);
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(Run(thread, sync), tsError);
        // two attempts with time-outs of 1 s, not the 30 s of the defaults
        EXPECT_LT(timer.elapsed(), 20000);
        const QStringList lines = LogLines();
        ASSERT_EQ(lines.size(), 2) << lines.join(QLatin1Char('\n')).toStdString();
        // All three cases, the wrong password included, must be reported as failures to connect,
        // in both attempts.
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("TFtpUploadThread.Execute-0: FTP connect")));
        EXPECT_TRUE(lines[1].startsWith(QStringLiteral("TFtpUploadThread.Execute-1: FTP connect")));
    }
    EXPECT_TRUE(servers.httpRequests().filter(QStringLiteral("ztosize=")).isEmpty());
}

TEST_F(FtpUploadTest, TheSecondAttemptUsesTheOtherPassiveMode)
{
    StartServers({QStringLiteral("--refuse-passive")});
    const QByteArray data = RandomBytes(100000, 6);
    TFtpUploadRequest request;
    ASSERT_TRUE(Prepare(data, request));
    EXPECT_EQ(Upload(request), tsDone);
    EXPECT_EQ(FileBytes(ServerFile(request)), data);
    // The refused attempt leaves the one line; the attempt in the other mode must succeed without
    // adding a second.
    EXPECT_EQ(LogLines().size(), 1);
}

TEST_F(FtpUploadTest, CancelEndsPromptlyWithStatusCancelled)
{
    StartServers({QStringLiteral("--throttle"), QStringLiteral("200000")});
    const QByteArray data = RandomBytes(32 * 1024 * 1024, 7);
    TFtpUploadRequest request;
    ASSERT_TRUE(Prepare(data, request));
    TFtpUploadSync sync;
    TFtpUploadThread thread(request, &sync, timings);
    // Tied to the thread: a run that ends sooner leaves nothing to cancel later.
    QTimer::singleShot(300, &thread, [&] {
        QElapsedTimer timer;
        timer.start();
        thread.Cancel();
        // a throttled whole upload takes minutes
        EXPECT_LT(timer.elapsed(), 15000);
        // Cancel has to return only when the thread has ended, so that the caller may destroy it
        // straight away.
        EXPECT_TRUE(thread.isFinished());
    });
    EXPECT_EQ(Run(thread, sync, 10000), tsCancelled);
    // The server's copy must be incomplete, or the cancel came too late to prove anything. If
    // nothing was stored yet, QFileInfo gives 0, which passes as well.
    EXPECT_LT(QFileInfo(ServerFile(request)).size(), data.size());
    EXPECT_TRUE(servers.httpRequests().filter(QStringLiteral("ztosize=")).isEmpty());
}

TEST_F(FtpUploadTest, CancelBeforeTheStartEndsAtOnce)
{
    StartServers();
    TFtpUploadRequest request;
    ASSERT_TRUE(Prepare("abc", request));
    TFtpUploadSync sync;
    TFtpUploadThread thread(request, &sync, timings);
    // The request to cancel comes before the thread runs and must survive its start; if starting
    // reset it, the three bytes would be sent and the status would be tsDone.
    thread.Cancel();
    EXPECT_EQ(Run(thread, sync, 5000), tsCancelled);
    EXPECT_FALSE(QFileInfo::exists(ServerFile(request)));
}

TEST_F(FtpUploadTest, PreparationNeedsTheTransferScriptAndTheFile)
{
    // "ok" is the answer to a confirmation, not to a probe, so the preparation asks five times and
    // then gives up.
    StartServers({QStringLiteral("--probe-answer"), QStringLiteral("ok")});
    TFtpUploadRequest request;
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(Prepare("abc", request));
    // Five probes at about 100 ms each take some 500 ms; the lower bound leaves room for timers
    // that fire a little early.
    EXPECT_GE(timer.elapsed(), 450);
    EXPECT_EQ(servers.httpRequests().size(), 5);

    // The normal servers are started and one preparation succeeds first, so that each failure
    // below has a single cause: the missing file, a link to a closed port, then an empty link. The
    // link is changed last because it would make the other checks fail too.
    StartServers();
    EXPECT_TRUE(Prepare("abc", request));
    EXPECT_FALSE(PrepareUpload(request, servers.scratch() + QStringLiteral("/missing.zto"), true,
        QStringLiteral("upload"), timings));
    sandbox->SetConfig(QStringLiteral("upload"), QStringLiteral("transferlink"),
        QStringLiteral("http://127.0.0.1:%1/transfer.php?file=").arg(unusedLoopbackPort()));
    EXPECT_FALSE(Prepare("abc", request));
    sandbox->SetConfig(QStringLiteral("upload"), QStringLiteral("transferlink"), QString());
    EXPECT_FALSE(Prepare("abc", request));
}

TEST_F(FtpUploadTest, TheProbeKeepsTheEventLoopRunning)
{
    StartServers({QStringLiteral("--probe-answer"), QStringLiteral("busy")});
    int ticks = 0;
    QTimer timer;
    // The timer can fire only while events are handled, so a preparation that simply slept between
    // its probes would leave ticks at 0.
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(20);
    TFtpUploadRequest request;
    EXPECT_FALSE(Prepare("abc", request));
    EXPECT_GE(ticks, 5); // about 25 in the 500 ms of probing
}

TEST_F(FtpUploadTest, TheProxyComesFromTheUserSettings)
{
    StartServers();
    const QString section = QStringLiteral("settings");
    sandbox->SetUserSetting(section, QStringLiteral("ftp_proxy_use"), QStringLiteral("1"));
    sandbox->SetUserSetting(section, QStringLiteral("ftp_proxy_host"), QStringLiteral("127.0.0.1"));
    sandbox->SetUserSetting(
        section, QStringLiteral("ftp_proxy_port"), QString::number(servers.proxyPort()));
    sandbox->SetUserSetting(section, QStringLiteral("ftp_proxy_username"), QStringLiteral("me"));
    // The setting holds the password enciphered with SettingsKey, while the proxy must receive it
    // in clear, as the last check shows. Its blank also has to come through unchanged.
    sandbox->SetUserSetting(section, QStringLiteral("ftp_proxy_password"),
        QString::fromLatin1(PC1Encrypt("pass word", SettingsKey)));
    sandbox->SetUserSetting(section, QStringLiteral("ftp_proxy_type"),
        QStringLiteral("3")); // the fourth choice: SOCKS5
    const QByteArray data = RandomBytes(200000, 8);
    TFtpUploadRequest request;
    ASSERT_TRUE(Prepare(data, request));
    EXPECT_EQ(Upload(request), tsDone);
    EXPECT_EQ(FileBytes(ServerFile(request)), data);
    const QStringList requests = servers.proxyRequests();
    ASSERT_FALSE(requests.isEmpty());
    // The first request is the control connection, whose port is known beforehand; the data
    // connection that follows uses a port chosen during the run.
    EXPECT_EQ(
        requests[0], QStringLiteral("SOCKS5 127.0.0.1:%1 me:pass word").arg(servers.ftpPort()));
}
