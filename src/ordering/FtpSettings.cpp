/*
 * Turns a section of the edition configuration into the settings an FTP client connects with.
 * ReadFtpService collects the texts; MakeFtpSettings splits the host from the port and adds the
 * log-in and time-outs.
 */
#include "ordering/FtpSettings.h"

#include "foundation/settings/ZTEnvironment.h"

namespace albumen {

namespace {

QString config(const QString& section, const QString& key)
{
    return ReadConfigValue(key, section);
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

transfer::FtpSettings MakeFtpSettings(
    const TFtpServiceSettings& service, int connectTimeoutMs, int readTimeoutMs)
{
    transfer::FtpSettings settings;
    // The server may name its port: "host:port", "[v6 address]:port"; a bare IPv6
    // address has more than one colon and no port.
    QString host = service.Server;
    // For "[::1]:2121", close is 4, rest is ":2121" and the host becomes "::1". Without a closing
    // bracket the text stays whole as the host.
    if (host.startsWith(QLatin1Char('['))) {
        const qsizetype close = host.indexOf(QLatin1Char(']'));
        if (close > 0) {
            const QString rest = host.mid(close + 1);
            if (rest.startsWith(QLatin1Char(':')))
                settings.port = rest.mid(1).toInt();
            host = host.mid(1, close - 1);
        }
    } else if (host.count(QLatin1Char(':')) == 1) {
        // The port is cut out first, since the next line shortens host to the part before the
        // colon.
        settings.port = host.section(QLatin1Char(':'), 1).toInt();
        host = host.section(QLatin1Char(':'), 0, 0);
    }
    // toInt gives 0 for text that is no number, so "host:abc" ends at port 21, as does
    // "host:70000".
    if (settings.port <= 0 || settings.port > 65535)
        settings.port = 21;
    settings.host = host;
    settings.userName = service.User;
    settings.password = service.Password;
    settings.connectTimeoutMs = connectTimeoutMs;
    settings.readTimeoutMs = readTimeoutMs;
    return settings;
}

} // namespace albumen
