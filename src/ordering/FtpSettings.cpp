#include "ordering/FtpSettings.h"

#include "ordering/TransferEnvironment.h"

namespace albumen {

namespace {

QString config(const QString& section, const QString& key)
{
    const auto& read = TransferEnvironment().ReadConfigValue;
    return read ? read(key, section) : QString();
}

QString userSetting(const QString& key)
{
    const auto& read = TransferEnvironment().ReadUserIniString;
    return read ? read(QStringLiteral("settings"), key) : QString();
}

} // namespace

TFtpServiceSettings ReadFtpService(const QString& section)
{
    TFtpServiceSettings service;
    service.Section = section;
    service.Server = config(section, QStringLiteral("server")).trimmed();
    service.User = config(section, QStringLiteral("user"));
    service.Password = config(section, QStringLiteral("password"));
    service.TransferLink = config(section, QStringLiteral("transferlink")).trimmed();
    service.RemoteDir = config(section, QStringLiteral("remotedir")).trimmed();
    return service;
}

bool ReadUserIniBoolValue(const QString& section, const QString& key)
{
    const auto& read = TransferEnvironment().ReadUserIniString;
    return read && read(section, key).trimmed().toInt() == 1;
}

bool ReadFtpPassive()
{
    return ReadUserIniBoolValue(QStringLiteral("settings"), QStringLiteral("ftp_passive"));
}

transfer::FtpSettings MakeFtpSettings(const TFtpServiceSettings& service, int connectTimeoutMs, int readTimeoutMs)
{
    transfer::FtpSettings settings;
    // The server may name its port: "host:port", "[v6 address]:port"; a bare IPv6
    // address has more than one colon and no port.
    QString host = service.Server;
    if (host.startsWith(QLatin1Char('['))) {
        const qsizetype close = host.indexOf(QLatin1Char(']'));
        if (close > 0) {
            const QString rest = host.mid(close + 1);
            if (rest.startsWith(QLatin1Char(':')))
                settings.port = rest.mid(1).toInt();
            host = host.mid(1, close - 1);
        }
    } else if (host.count(QLatin1Char(':')) == 1) {
        settings.port = host.section(QLatin1Char(':'), 1).toInt();
        host = host.section(QLatin1Char(':'), 0, 0);
    }
    if (settings.port <= 0 || settings.port > 65535)
        settings.port = 21;
    settings.host = host;
    settings.userName = service.User;
    settings.password = service.Password;
    settings.connectTimeoutMs = connectTimeoutMs;
    settings.readTimeoutMs = readTimeoutMs;
    return settings;
}

void ApplyFtpSettings(transfer::FtpClient& client)
{
    transfer::FtpSettings& settings = client.settings();
    settings.mode = ReadFtpPassive() ? transfer::FtpMode::Passive : transfer::FtpMode::Active;
    settings.proxy = {};
    if (!ReadUserIniBoolValue(QStringLiteral("settings"), QStringLiteral("ftp_proxy_use")))
        return;
    transfer::ProxySettings& proxy = settings.proxy;
    proxy.host = userSetting(QStringLiteral("ftp_proxy_host")).trimmed();
    proxy.port = userSetting(QStringLiteral("ftp_proxy_port")).trimmed().toInt();
    proxy.userName = userSetting(QStringLiteral("ftp_proxy_username"));
    const QString enciphered = userSetting(QStringLiteral("ftp_proxy_password"));
    const auto& decipher = TransferEnvironment().DecipherSetting;
    proxy.password = enciphered.isEmpty() || !decipher ? QString() : decipher(enciphered.toLatin1());
    // The settings dialog stores the position of its choice; the proxy kinds count
    // from 1, 0 being no proxy.
    bool isNumber = false;
    const int position = userSetting(QStringLiteral("ftp_proxy_type")).trimmed().toInt(&isNumber);
    const int type = isNumber ? position + 1 : 0;
    proxy.type = type >= static_cast<int>(transfer::ProxyType::HttpTunnel)
                         && type <= static_cast<int>(transfer::ProxyType::Socks5Hostname)
                     ? static_cast<transfer::ProxyType>(type)
                     : transfer::ProxyType::None;
}

} // namespace albumen
