/*
 * Runs the FTP and HTTP clients against servers on the loopback interface and checks both ends of
 * what they exchange. Each test starts the servers first, because the client settings take their
 * port from the running instance. Results are then compared with the files in the server's root
 * folder and with the servers' logs of commands, requests and proxy connections. Failures arrive
 * as TransferError and are told apart by kind or message, while generous limits on elapsed time
 * show that the configured time-outs and cancellation took effect. The last test speaks FTP over
 * plain sockets to create a connection state on purpose.
 */
#include "platform/transfer/FtpClient.h"
#include "LoopbackServers.h"
#include "SilentListener.h"
#include "StateWait.h"
#include "platform/transfer/HttpClient.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <thread>

using namespace albumen::transfer;
using albumen::test::LoopbackServers;

namespace {

// The size must be a multiple of 4: the generator fills size / 4 whole 32-bit words, and a
// remainder would stay uninitialised. 300000 bytes, for example, are 75000 words. The fixed seed
// gives the same bytes on each run.
QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    generator.fillRange(reinterpret_cast<quint32*>(data.data()), size / 4);
    return data;
}

// A file that cannot be opened reads as empty, so a missing upload shows up as a failed comparison
// with the expected bytes.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed ASSERT here ends only this helper; the calling test continues.
void writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(data), data.size());
}

// Call this only once the servers run, since the port is read from them here. Tests that need a
// failure change single fields of the result, such as the port or the password.
FtpSettings settingsFor(const LoopbackServers& servers, FtpMode mode = FtpMode::Passive)
{
    FtpSettings settings;
    settings.host = QStringLiteral("127.0.0.1");
    settings.port = servers.ftpPort();
    settings.userName = QString::fromLatin1(LoopbackServers::kUser);
    settings.password = QString::fromLatin1(LoopbackServers::kPassword);
    settings.mode = mode;
    settings.connectTimeoutMs = 2000;
    settings.readTimeoutMs = 2000;
    return settings;
}

class FtpClientTest : public ::testing::Test {
protected:
    void SetUp() override { ALBUMEN_REQUIRE_LOOPBACK_SERVERS(); }

    // An error text from the start fails the test, but the ASSERT returns from this helper only.
    // The options go to the servers unchanged.
    void startServers(const QStringList& options = {})
    {
        const QString error = servers.start(options);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }

    // GoogleTest builds a new fixture for each test, so each has its own servers object and the
    // exact counts and lists read from the logs are not mixed with another test's.
    LoopbackServers servers;
};

} // namespace

TEST_F(FtpClientTest, UploadsAndDownloadsByteIdenticalInBothModes)
{
    startServers();
    const QByteArray data = randomBytes(5 * 1024 * 1024, 7);
    for (const FtpMode mode : {FtpMode::Passive, FtpMode::Active}) {
        SCOPED_TRACE(mode == FtpMode::Passive ? "passive" : "active");
        // Each mode has its own file name, so the size check before the upload still finds no file
        // in the second round.
        const QString name = mode == FtpMode::Passive ? QStringLiteral("passive.bin")
                                                      : QStringLiteral("active.bin");
        FtpClient client(settingsFor(servers, mode));
        // The handler ignores the direction, so the value is compared right after the upload,
        // before the download reports its own counts.
        qint64 lastCount = 0;
        client.setProgressHandler([&](TransferDirection, qint64 count) { lastCount = count; });
        client.connect();
        // A file that does not exist has the size -1, which keeps it distinct from an empty one.
        EXPECT_EQ(client.size(name), -1);

        QBuffer source;
        source.setData(data);
        source.open(QIODevice::ReadOnly);
        client.upload(source, name, UploadMode::Replace);
        EXPECT_EQ(lastCount, data.size());
        // Reading the server's folder directly checks the upload without relying on the client's
        // own download.
        EXPECT_EQ(fileBytes(servers.root() + QLatin1Char('/') + name), data);
        EXPECT_EQ(client.size(name), data.size());

        QBuffer target;
        target.open(QIODevice::WriteOnly);
        client.download(name, target);
        EXPECT_EQ(target.data(), data);
    }
    const QStringList commands = servers.ftpCommands();
    EXPECT_TRUE(commands.contains(QStringLiteral("EPSV")));
    // EPRT carries an address and a port that change between runs, so only its start can be
    // compared; EPSV is sent bare.
    EXPECT_TRUE(std::any_of(commands.begin(), commands.end(),
        [](const QString& c) { return c.startsWith(QStringLiteral("EPRT ")); }));
    // The login is kept from one command to the next.
    EXPECT_EQ(commands.count(QStringLiteral("USER albumen")), 2);
}

TEST_F(FtpClientTest, AppendsTheRestOfAFileFromItsPosition)
{
    startServers();
    const QByteArray data = randomBytes(300000, 11);
    // The server starts with the first 123457 of 300000 bytes, which leaves 176543 to send.
    writeFile(servers.root() + QStringLiteral("/part.bin"), data.left(123457));
    FtpClient client(settingsFor(servers));
    const qint64 offset = client.size(QStringLiteral("part.bin"));
    ASSERT_EQ(offset, 123457);
    QBuffer source;
    source.setData(data);
    source.open(QIODevice::ReadOnly);
    // The upload goes on from the source's position. Without the seek the append would repeat the
    // part the server already has.
    source.seek(offset);
    client.upload(source, QStringLiteral("part.bin"), UploadMode::Append);
    EXPECT_EQ(fileBytes(servers.root() + QStringLiteral("/part.bin")), data);
    // The file's contents would look the same after a full upload, so the command log has to show
    // that the rest was appended.
    EXPECT_TRUE(servers.ftpCommands().contains(QStringLiteral("APPE part.bin")));
}

TEST_F(FtpClientTest, FoldersAndNames)
{
    startServers();
    QDir(servers.root()).mkpath(QStringLiteral("pub/new files"));
    // The spaces and the percent sign would be misread if a name went into a URL without escaping.
    writeFile(servers.root() + QStringLiteral("/pub/new files/a b%.txt"), "hello");
    FtpClient client(settingsFor(servers));
    client.connect();
    // The changes of folder add up: the second is relative to the first, and the download's plain
    // name is looked up in pub/new files.
    client.changeDirectory(QStringLiteral("pub"));
    client.changeDirectory(QStringLiteral("new files"));
    QBuffer target;
    target.open(QIODevice::WriteOnly);
    client.download(QStringLiteral("a b%.txt"), target);
    EXPECT_EQ(target.data(), QByteArray("hello"));

    FtpClient other(settingsFor(servers));
    EXPECT_THROW(other.changeDirectory(QStringLiteral("missing")), TransferError);
    // A refused change must leave the client's folder as it was, here still empty.
    EXPECT_TRUE(other.currentDirectory().isEmpty());
    try {
        // A line break ends an FTP command, so the text after it would reach the server as a
        // command of its own. The name has to be rejected with InvalidName.
        other.size(QStringLiteral("x\r\nDELE a b%.txt"));
        ADD_FAILURE() << "a name with a line break was sent";
    } catch (const TransferError& error) {
        EXPECT_EQ(error.kind(), TransferError::Kind::InvalidName);
    }
    QBuffer missing;
    missing.open(QIODevice::WriteOnly);
    EXPECT_THROW(other.download(QStringLiteral("nothing.bin"), missing), TransferError);
}

TEST_F(FtpClientTest, FailuresEndWithTheirKindWithinTheTimeOut)
{
    startServers();
    SilentListener silent;
    ASSERT_GT(silent.port(), 0);
    struct Case {
        const char* name;
        int port;
        const char* password;
        TransferError::Kind kind;
    };
    // Each row fails at another stage: at the login, at the connection, and while waiting for a
    // server that says nothing.
    const Case cases[] = {
        {"wrong password", servers.ftpPort(), "wrong", TransferError::Kind::LoginRefused},
        {"refused port", albumen::test::unusedLoopbackPort(), LoopbackServers::kPassword,
            TransferError::Kind::Refused},
        {"silent server", silent.port(), LoopbackServers::kPassword, TransferError::Kind::TimedOut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FtpSettings settings = settingsFor(servers);
        settings.port = c.port;
        settings.password = QString::fromLatin1(c.password);
        settings.connectTimeoutMs = 1000;
        settings.readTimeoutMs = 1000;
        FtpClient client(settings);
        QElapsedTimer timer;
        timer.start();
        try {
            client.connect();
            ADD_FAILURE() << "connected";
        } catch (const TransferError& error) {
            EXPECT_EQ(error.kind(), c.kind) << error.what();
            EXPECT_FALSE(error.message().isEmpty());
        }
        // time-outs of 1 s, not the 30 s of the defaults
        EXPECT_LT(timer.elapsed(), 15000);
        // A failed connect must not leave the client reporting a connection.
        EXPECT_FALSE(client.isConnected());
    }
}

TEST_F(FtpClientTest, CancelEndsABlockedTransferPromptly)
{
    startServers({QStringLiteral("--throttle"), QStringLiteral("100000")});
    // Larger than what the loopback socket buffers take in at once.
    const QByteArray data = randomBytes(32 * 1024 * 1024, 3);
    for (const bool uploading : {true, false}) {
        SCOPED_TRACE(uploading ? "upload" : "download");
        // Only the download needs the file on the server; the upload takes its data from the
        // buffer.
        if (!uploading)
            writeFile(servers.root() + QStringLiteral("/big.bin"), data);
        // Shared between the client, which is busy on the worker thread, and this thread, which
        // cancels.
        auto cancellation = std::make_shared<TransferCancellation>();
        FtpClient client(settingsFor(servers));
        client.setCancellation(cancellation);
        // Atomic because the transfer updates it on the worker thread while this thread polls it.
        std::atomic<qint64> moved{0};
        client.setProgressHandler([&](TransferDirection, qint64 count) { moved = count; });
        QBuffer buffer;
        if (uploading)
            buffer.setData(data);
        buffer.open(uploading ? QIODevice::ReadOnly : QIODevice::WriteOnly);
        // Needs no lock: the worker writes it, and this thread reads it only after the join. It
        // stays empty if the transfer ends without an error.
        std::optional<TransferError::Kind> outcome;
        std::thread worker([&] {
            // The exception has to be caught inside the thread, because one that left the thread
            // function would terminate the whole test program.
            try {
                if (uploading)
                    client.upload(buffer, QStringLiteral("up.bin"), UploadMode::Replace);
                else
                    client.download(QStringLiteral("big.bin"), buffer);
            } catch (const TransferError& error) {
                outcome = error.kind();
            }
        });
        QElapsedTimer timer;
        timer.start();
        // Waits for the first bytes, so that the cancellation meets a running transfer and not the
        // connection being set up. The time limit keeps a transfer that never starts from hanging
        // the test.
        while (moved == 0 && timer.elapsed() < albumen::test::kStateWaitMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Restarted so that only the time from the cancellation to the worker's end is measured.
        timer.restart();
        cancellation->cancel();
        worker.join();
        // a throttled whole transfer takes minutes
        EXPECT_LT(timer.elapsed(), 15000);
        // Checked before the value is read, and after the join, since leaving the test with a
        // joinable thread would terminate the program.
        ASSERT_TRUE(outcome.has_value());
        EXPECT_EQ(*outcome, TransferError::Kind::Cancelled);
        EXPECT_LT(moved.load(), data.size());
    }
}

TEST_F(FtpClientTest, HttpGetAnswersAndFailures)
{
    startServers();
    HttpSettings settings;
    settings.timeoutMs = 1000;
    settings.userAgent = "Mozilla/3.0 (compatible; Indy Library)";
    settings.accept = "text/html, */*";
    HttpClient client(settings);
    EXPECT_EQ(client.get(servers.httpBase() + QStringLiteral("/t.php?f=")), QByteArray("error"));
    EXPECT_EQ(
        client.get(servers.httpBase() + QStringLiteral("/t.php?f=x&ztosize=1")), QByteArray("ok"));
    // The exact list shows that each get made one request, in order, and that the query, even with
    // an empty value, arrived unchanged.
    EXPECT_EQ(servers.httpRequests(),
        QStringList({QStringLiteral("/t.php?f="), QStringLiteral("/t.php?f=x&ztosize=1")}));

    SilentListener silent;
    QElapsedTimer timer;
    timer.start();
    try {
        client.get(QStringLiteral("http://127.0.0.1:%1/").arg(silent.port()));
        ADD_FAILURE() << "a silent server answered";
    } catch (const TransferError& error) {
        EXPECT_EQ(error.kind(), TransferError::Kind::TimedOut);
    }
    EXPECT_LT(timer.elapsed(), 15000); // a time-out of 1 s, not the 30 s of the default
    EXPECT_THROW(
        client.get(QStringLiteral("http://127.0.0.1:%1/").arg(albumen::test::unusedLoopbackPort())),
        TransferError);
    // A URL that is not HTTP must throw and not return a local file's contents.
    EXPECT_THROW(client.get(QStringLiteral("file:///etc/passwd")), TransferError);

    auto cancellation = std::make_shared<TransferCancellation>();
    client.setCancellation(cancellation);
    // With 30 s allowed, an end within the 15 s checked below cannot come from the time-out.
    client.settings().timeoutMs = 30000;
    // The get blocks this thread, so the cancellation has to come from another one; the pause
    // gives the request time to start waiting.
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        cancellation->cancel();
    });
    timer.restart();
    try {
        client.get(QStringLiteral("http://127.0.0.1:%1/").arg(silent.port()));
        ADD_FAILURE() << "a silent server answered";
    } catch (const TransferError& error) {
        EXPECT_EQ(error.kind(), TransferError::Kind::Cancelled);
    }
    canceller.join();
    EXPECT_LT(timer.elapsed(), 15000); // cancelled, not the 30 s time-out
}

TEST_F(FtpClientTest, PassesThroughEveryKindOfProxy)
{
    startServers();
    const QByteArray data = randomBytes(300000, 5);
    // The proxy logs the address it is asked to reach, which for the first connection is the FTP
    // control port.
    const QString target = QStringLiteral("127.0.0.1:%1").arg(servers.ftpPort());
    struct Case {
        ProxyType type;
        const char* userName;
        const char* password;
        QString expected;
    };
    // Both SOCKS4 variants must log the same line, as the host is a numeric address. The trailing
    // space in the SOCKS5 row without a user is part of the logged line. The last password has "@"
    // and a space, characters with a meaning or no place in a URL.
    const Case cases[] = {
        {ProxyType::HttpTunnel, "", "", QStringLiteral("CONNECT %1 HTTP/1.1").arg(target)},
        {ProxyType::Socks4, "me", "", QStringLiteral("SOCKS4 %1 me").arg(target)},
        {ProxyType::Socks4a, "me", "", QStringLiteral("SOCKS4 %1 me").arg(target)},
        {ProxyType::Socks5, "", "", QStringLiteral("SOCKS5 %1 ").arg(target)},
        {ProxyType::Socks5Hostname, "me", "p@ss word",
            QStringLiteral("SOCKS5 %1 me:p@ss word").arg(target)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        // The proxy's log keeps growing over the cases, so its length now marks where this case's
        // requests begin.
        const int before = servers.proxyRequests().size();
        FtpSettings settings = settingsFor(servers);
        settings.proxy.type = c.type;
        settings.proxy.host = QStringLiteral("127.0.0.1");
        settings.proxy.port = servers.proxyPort();
        settings.proxy.userName = QString::fromLatin1(c.userName);
        settings.proxy.password = QString::fromLatin1(c.password);
        FtpClient client(settings);
        QBuffer source;
        source.setData(data);
        source.open(QIODevice::ReadOnly);
        // A name for each proxy type keeps an earlier case's file from passing for this upload.
        const QString name = QStringLiteral("proxied%1.bin").arg(static_cast<int>(c.type));
        client.upload(source, name, UploadMode::Replace);
        EXPECT_EQ(fileBytes(servers.root() + QLatin1Char('/') + name), data);
        const QStringList requests = servers.proxyRequests().mid(before);
        ASSERT_GE(requests.size(), 2); // the control and the data connection
        EXPECT_EQ(requests[0], c.expected);
    }
}

TEST_F(FtpClientTest, FailuresInActiveModeNameTheirCause)
{
    // Setting up an active data connection leaves a text in libcurl's error buffer and goes
    // on; a failure after it must still be told by its own cause.
    startServers();
    struct Case {
        const char* name;
        const char* password;
        // The libcurl error whose standard text the message must contain.
        CURLcode cause;
    };
    const Case cases[] = {
        {"missing file", LoopbackServers::kPassword, CURLE_REMOTE_FILE_NOT_FOUND},
        {"wrong password", "wrong", CURLE_LOGIN_DENIED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FtpSettings settings = settingsFor(servers, FtpMode::Active);
        settings.password = QString::fromLatin1(c.password);
        // There is no separate connect, so the wrong password too comes to light within the
        // download.
        FtpClient client(settings);
        QBuffer target;
        target.open(QIODevice::WriteOnly);
        try {
            client.download(QStringLiteral("nothing.bin"), target);
            ADD_FAILURE() << "downloaded";
        } catch (const TransferError& error) {
            // Taken from libcurl itself, so the comparison follows the wording of the library in
            // use.
            const QString cause = QString::fromUtf8(curl_easy_strerror(c.cause));
            EXPECT_TRUE(error.message().contains(QStringLiteral(": ") + cause))
                << error.message().toStdString();
        }
    }
}

namespace {

// A loopback TCP connection with plain sockets, so that a test can reset it (close with a
// zero linger time) instead of closing it in order.
int connectLoopback(int port)
{
    // The caller owns the returned descriptor and must close it; -1 means that no connection was
    // made, and then no socket is left open.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(quint16(port));
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

void resetConnection(int fd)
{
    // On with zero seconds: close then drops the connection with a reset, where the default would
    // end it in order.
    const linger abortive{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof(abortive));
    ::close(fd);
}

// Sends a command (none for the greeting) and reads the one-line reply.
QByteArray exchange(int fd, const QByteArray& command)
{
    if (!command.isEmpty()) {
        // MSG_NOSIGNAL makes a send on a closed connection return an error; otherwise SIGPIPE
        // could end the test program. A failed or partial send gives an empty reply.
        const QByteArray line = command + "\r\n";
        if (::send(fd, line.constData(), size_t(line.size()), MSG_NOSIGNAL) != line.size())
            return {};
    }
    // Reading one byte at a time takes nothing beyond the line end, so the next reply stays in the
    // socket for the next call. If the server closes early, the part read so far is returned.
    QByteArray reply;
    char c = 0;
    while (!reply.endsWith('\n') && ::recv(fd, &c, 1, 0) == 1)
        reply += c;
    return reply;
}

} // namespace

TEST_F(FtpClientTest, ThrottledServerSurvivesDataConnectionsResetBeforeSetUp)
{
    // Data connections reset before the server takes them used to end the test server's
    // whole loop when its transfers were throttled.
    startServers({QStringLiteral("--throttle"), QStringLiteral("100000")});
    for (int i = 0; i < 10; ++i) {
        const int control = connectLoopback(servers.ftpPort());
        ASSERT_GE(control, 0);
        // The greeting has to be read first, or each later call would return the reply to the
        // command before it.
        exchange(control, {});
        exchange(control, QByteArray("USER ") + LoopbackServers::kUser);
        exchange(control, QByteArray("PASS ") + LoopbackServers::kPassword);
        const QByteArray epsv = exchange(control, "EPSV"); // 229 ... (|||port|)
        // For "(|||50123|)" the text after the bars is "50123|)", and its part before the next bar
        // gives port 50123. Without the bars, as after a refused login, the test stops here.
        const qsizetype bars = epsv.indexOf("|||");
        ASSERT_GE(bars, 0) << epsv.toStdString();
        const int data = connectLoopback(epsv.mid(bars + 3).split('|').first().toInt());
        ASSERT_GE(data, 0);
        resetConnection(data);
        // The server takes the reset connection while the session is still open.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::close(control);
    }
    // An ordinary upload needs both a new control and a new data connection, so it shows that the
    // server still handles either after the resets.
    FtpClient client(settingsFor(servers));
    QBuffer source;
    source.setData("still serving");
    source.open(QIODevice::ReadOnly);
    client.upload(source, QStringLiteral("after.txt"), UploadMode::Replace);
    EXPECT_EQ(
        fileBytes(servers.root() + QStringLiteral("/after.txt")), QByteArray("still serving"));
}
