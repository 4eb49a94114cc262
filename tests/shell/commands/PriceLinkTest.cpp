// Order > Prices against a real HTTP server on loopback: the query the server logs holds
// each value percent-encoded, so a page-list text with "&", spaces and umlauts stays one
// value.

#include "shell/panels/FmNavigation.h"

#include <QAction>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUrl>

#include "../main/ShellFixture.h"

namespace albumen::test {
namespace {

class PriceLink : public ShellWindowTest {
protected:
    void TearDown() override
    {
        if (server.state() != QProcess::NotRunning) {
            server.kill();
            server.waitForFinished(5000);
        }
        ShellWindowTest::TearDown();
        ResetConfiguration();
    }

    // python3's http.server on a port the system picks; 0 when it cannot run here.
    int startServer()
    {
        server.setProcessChannelMode(QProcess::MergedChannels);
        server.setWorkingDirectory(temp.path());
        server.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("http.server"),
                QStringLiteral("--bind"), QStringLiteral("127.0.0.1"), QStringLiteral("0")});
        if (!server.waitForStarted(10000))
            return 0;
        static const QRegularExpression port(QStringLiteral("port (\\d+)"));
        while (server.waitForReadyRead(20000)) {
            log += QString::fromUtf8(server.readAll());
            const auto match = port.match(log);
            if (match.hasMatch())
                return match.captured(1).toInt();
        }
        return 0;
    }

    // The edition's configuration with only the price link in it.
    void configurePriceLink(const QString& pattern)
    {
        writeConfiguration("[settings]\r\npricelink=" + pattern.toLatin1() + "\r\n");
    }

    // Sends the address's path and query to the server as they are, like a browser given
    // an address that needs no further encoding.
    static bool fetch(const QString& address)
    {
        const QUrl url = QUrl::fromEncoded(address.toLatin1(), QUrl::StrictMode);
        if (!url.isValid() || address.toLatin1() != address.toUtf8())
            return false; // not a plain, fully encoded address
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(url.port()));
        if (!socket.waitForConnected(20000))
            return false;
        socket.write("GET " + url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority)
            + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
        while (socket.waitForReadyRead(20000))
            socket.readAll();
        return true;
    }

    QProcess server;
    QString log;
};

TEST_F(PriceLink, TheServerGetsEveryValuePercentEncoded)
{
    const int port = startServer();
    if (port == 0)
        GTEST_SKIP() << "python3's http.server does not run here: " << log.toStdString();
    configurePriceLink(
        QStringLiteral("http://127.0.0.1:%1/prices/?product=%s&pages=%s&lang=%s&format=%d")
            .arg(port));
    newBook();
    // The page list as a German edition words it.
    QComboBox* pages = window->Navigation->cbPages;
    ASSERT_GE(pages->currentIndex(), 0);
    pages->setItemText(pages->currentIndex(), QStringLiteral("24 Seiten & Umschläge"));

    QStringList opened;
    window->OpenLink = [&opened](const QString& address) {
        opened << address;
        return true;
    };
    window->mnuOrderPrice->setEnabled(true);
    window->mnuOrderPrice->trigger();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(fetch(opened[0])) << opened[0].toStdString();
    // The server logs the request line once it has answered.
    while (!log.contains(QStringLiteral("GET /prices/")) && server.waitForReadyRead(20000))
        log += QString::fromUtf8(server.readAll());
    const QRegularExpression line(
        QStringLiteral("\"GET /prices/\\?product=([0-9A-F]{2,})&pages=([^& ]*)&lang=([^& ]*)"
                       "&format=(\\d+) HTTP"));
    const auto match = line.match(log);
    ASSERT_TRUE(match.hasMatch()) << log.toStdString();
    EXPECT_EQ(match.captured(2), QStringLiteral("24%20Seiten%20%26%20Umschl%C3%A4ge"));
    EXPECT_EQ(match.captured(3), QUrl::toPercentEncoding(EnvironmentValues().currentLanguage));
    EXPECT_EQ(match.captured(4).toInt(), window->Document()->Format);
}

TEST_F(PriceLink, APatternThatDoesNotFitOpensNothing)
{
    configurePriceLink(QStringLiteral("http://127.0.0.1:1/prices/?product=%d&pages=%d"));
    newBook();
    QStringList opened;
    window->OpenLink = [&opened](const QString& address) {
        opened << address;
        return true;
    };
    window->mnuOrderPrice->setEnabled(true);
    window->mnuOrderPrice->trigger();
    EXPECT_TRUE(opened.isEmpty());
}

} // namespace
} // namespace albumen::test
