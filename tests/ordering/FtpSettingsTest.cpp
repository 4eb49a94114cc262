#include "TransferFixture.h"
#include "ordering/FtpSettings.h"
#include "ordering/TransferSync.h"

#include <QSignalSpy>
#include <thread>

using namespace albumen;
using namespace albumen::test;

namespace {

class FtpSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override { InstallTableEnvironment(config, userSettings); }
    void TearDown() override { ResetTransferEnvironment(); }

    QHash<QString, QString> config;
    QHash<QString, QString> userSettings;
};

} // namespace

TEST_F(FtpSettingsTest, ServiceSectionsAndServerAddresses)
{
    config[QStringLiteral("stagingserver/server")] = QStringLiteral(" ftp.example.org:2121 ");
    config[QStringLiteral("stagingserver/user")] = QStringLiteral("u");
    config[QStringLiteral("stagingserver/password")] = QStringLiteral("p w");
    config[QStringLiteral("stagingserver/transferlink")] = QStringLiteral("http://example.org/t.php?f=");
    config[QStringLiteral("stagingserver/remotedir")] = QStringLiteral("pub");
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

    const struct
    {
        const char* server;
        const char* host;
        int port;
    } addresses[] = {{"ftp.example.org", "ftp.example.org", 21},
                     {"10.0.0.1:99999", "10.0.0.1", 21},
                     {"[::1]:2100", "::1", 2100},
                     {"fe80::1", "fe80::1", 21}};
    for (const auto& a : addresses) {
        TFtpServiceSettings s;
        s.Server = QString::fromLatin1(a.server);
        const transfer::FtpSettings parsed = MakeFtpSettings(s, 1, 1);
        EXPECT_EQ(parsed.host, QString::fromLatin1(a.host)) << a.server;
        EXPECT_EQ(parsed.port, a.port) << a.server;
    }
    EXPECT_TRUE(ReadFtpService(QStringLiteral("upload")).Server.isEmpty());
}

TEST_F(FtpSettingsTest, PassiveModeAndProxyFromTheUserSettings)
{
    const struct
    {
        const char* passive;
        const char* proxyUse;
        const char* proxyType;
        transfer::FtpMode mode;
        transfer::ProxyType type;
    } cases[] = {
        {"1", "0", "0", transfer::FtpMode::Passive, transfer::ProxyType::None},
        {"0", "", "", transfer::FtpMode::Active, transfer::ProxyType::None},
        {"", "1", "0", transfer::FtpMode::Active, transfer::ProxyType::HttpTunnel},
        {"1", "1", "3", transfer::FtpMode::Passive, transfer::ProxyType::Socks5},
        {"1", "1", "4", transfer::FtpMode::Passive, transfer::ProxyType::Socks5Hostname},
        {"1", "1", "-1", transfer::FtpMode::Passive, transfer::ProxyType::None},
        {"1", "1", "9", transfer::FtpMode::Passive, transfer::ProxyType::None},
    };
    userSettings[QStringLiteral("settings/ftp_proxy_host")] = QStringLiteral("proxy.lan");
    userSettings[QStringLiteral("settings/ftp_proxy_port")] = QStringLiteral("1080");
    userSettings[QStringLiteral("settings/ftp_proxy_username")] = QStringLiteral("me");
    userSettings[QStringLiteral("settings/ftp_proxy_password")] = QStringLiteral("abcdef");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.passive) + "/" + c.proxyUse + "/" + c.proxyType);
        userSettings[QStringLiteral("settings/ftp_passive")] = QString::fromLatin1(c.passive);
        userSettings[QStringLiteral("settings/ftp_proxy_use")] = QString::fromLatin1(c.proxyUse);
        userSettings[QStringLiteral("settings/ftp_proxy_type")] = QString::fromLatin1(c.proxyType);
        transfer::FtpClient client;
        client.settings().proxy.host = QStringLiteral("stale");
        ApplyFtpSettings(client);
        EXPECT_EQ(client.settings().mode, c.mode);
        EXPECT_EQ(client.settings().proxy.type, c.type);
        if (QByteArray(c.proxyUse) == "1") {
            EXPECT_EQ(client.settings().proxy.host, QStringLiteral("proxy.lan"));
            EXPECT_EQ(client.settings().proxy.port, 1080);
            EXPECT_EQ(client.settings().proxy.userName, QStringLiteral("me"));
            EXPECT_EQ(client.settings().proxy.password, QStringLiteral("deciphered:abcdef"));
        } else {
            EXPECT_TRUE(client.settings().proxy.host.isEmpty());
        }
    }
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
    QCoreApplication::processEvents();
    ASSERT_GE(spy.size(), 1);
    EXPECT_EQ(spy.last().at(0).toInt(), 100);
    EXPECT_EQ(sync.Percent(), 100);
    EXPECT_EQ(sync.RemainingSeconds(), 0);
    EXPECT_EQ(TTransferSync::RemainingMinutes(125), 2);
    EXPECT_EQ(TTransferSync::RemainingSecondsOfMinute(125), QStringLiteral("05"));
    EXPECT_EQ(TTransferSync::RemainingSecondsOfMinute(59), QStringLiteral("59"));
}
