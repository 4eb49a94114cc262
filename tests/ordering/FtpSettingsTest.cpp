/*
 * Checks how a service's configuration section turns into FTP connection settings, and how
 * progress figures posted by a worker thread reach the listener. ReadFtpService takes the
 * section's strings, and MakeFtpSettings then splits the server into host and port and adds the
 * time-outs. The settings test works on a sandboxed configuration; the progress test needs none.
 */
#include "ordering/FtpSettings.h"
#include "TransferFixture.h"
#include "ordering/TransferSync.h"

#include <QSignalSpy>
#include <thread>

using namespace albumen;
using namespace albumen::test;

namespace {

class FtpSettingsTest : public ::testing::Test {
protected:
    TransferSandbox sandbox;
};

} // namespace

TEST_F(FtpSettingsTest, ServiceSectionsAndServerAddresses)
{
    const QString section = QStringLiteral("stagingserver");
    sandbox.SetConfig(section, QStringLiteral("server"), QStringLiteral("ftp.example.org:2121"));
    sandbox.SetConfig(section, QStringLiteral("user"), QStringLiteral("u"));
    sandbox.SetConfig(section, QStringLiteral("password"), QStringLiteral("p w"));
    sandbox.SetConfig(
        section, QStringLiteral("transferlink"), QStringLiteral("http://example.org/t.php?f="));
    sandbox.SetConfig(section, QStringLiteral("remotedir"), QStringLiteral("pub"));
    const TFtpServiceSettings service = ReadFtpService(QStringLiteral("stagingserver"));
    EXPECT_EQ(service.Section, QStringLiteral("stagingserver"));
    EXPECT_EQ(service.TransferLink, QStringLiteral("http://example.org/t.php?f="));
    EXPECT_EQ(service.RemoteDir, QStringLiteral("pub"));
    const transfer::FtpSettings settings = MakeFtpSettings(service, 1000, 2000);
    EXPECT_EQ(settings.host, QStringLiteral("ftp.example.org"));
    EXPECT_EQ(settings.port, 2121);
    EXPECT_EQ(settings.userName, QStringLiteral("u"));
    EXPECT_EQ(settings.password, QStringLiteral("p w"));
    EXPECT_EQ(settings.connectTimeoutMs, 1000);
    EXPECT_EQ(settings.readTimeoutMs, 2000);

    // Port 99999 exceeds 65535, so it is dropped for 21 while the host is kept. Brackets set an
    // IPv6 host apart from its port; without them "fe80::1" is one host, not "fe80:" with port 1.
    const struct {
        const char* server;
        const char* host;
        int port;
    } addresses[] = {{"ftp.example.org", "ftp.example.org", 21}, {"10.0.0.1:99999", "10.0.0.1", 21},
        {"[::1]:2100", "::1", 2100}, {"fe80::1", "fe80::1", 21}};
    for (const auto& a : addresses) {
        TFtpServiceSettings s;
        s.Server = QString::fromLatin1(a.server);
        const transfer::FtpSettings parsed = MakeFtpSettings(s, 1, 1);
        EXPECT_EQ(parsed.host, QString::fromLatin1(a.host)) << a.server;
        EXPECT_EQ(parsed.port, a.port) << a.server;
    }
    // A section that this test did not write reads as an empty server instead of failing.
    EXPECT_TRUE(ReadFtpService(QStringLiteral("upload")).Server.isEmpty());
}

TEST(TransferSyncTest, MergesFiguresPostedFasterThanTheyAreShown)
{
    TTransferSync sync;
    QSignalSpy spy(&sync, &TTransferSync::Progress);
    std::thread worker([&] {
        for (int i = 0; i <= 100; ++i)
            sync.Post(i, 100 - i);
    });
    worker.join();
    // The figures were posted in another thread, so their signal is delivered here once this
    // thread handles its events. How many were merged depends on timing; the last one must be 100.
    QCoreApplication::processEvents();
    ASSERT_GE(spy.size(), 1);
    EXPECT_EQ(spy.last().at(0).toInt(), 100);
    EXPECT_EQ(sync.Percent(), 100);
    EXPECT_EQ(sync.RemainingSeconds(), 0);
    EXPECT_EQ(TTransferSync::RemainingMinutes(125), 2);
    // 125 s are 2 minutes and 5 seconds, and the seconds are padded to two digits.
    EXPECT_EQ(TTransferSync::RemainingSecondsOfMinute(125), QStringLiteral("05"));
    EXPECT_EQ(TTransferSync::RemainingSecondsOfMinute(59), QStringLiteral("59"));
}
