#pragma once

#include "platform/transfer/FtpClient.h"

#include <QString>

namespace albumen {

// One FTP service of the edition configuration: a section such as "upload",
// "stagingserver", "emergency", "update" or "ftp_library".
struct TFtpServiceSettings
{
    QString Section;
    QString Server;       // host, or host:port
    QString User;
    QString Password;
    QString TransferLink; // HTTP link of the service's transfer script
    QString RemoteDir;    // folder of downloads, empty for the login folder
};

TFtpServiceSettings ReadFtpService(const QString& section);

// The user's choice of passive mode ([settings] ftp_passive).
bool ReadFtpPassive();

// Reads a user setting the way the settings file stores Booleans: true exactly for 1.
bool ReadUserIniBoolValue(const QString& section, const QString& key);

// Host, port and log-in of the service, with the given time-outs.
transfer::FtpSettings MakeFtpSettings(const TFtpServiceSettings& service, int connectTimeoutMs, int readTimeoutMs);

// Passive mode and proxy from the user settings ([settings] ftp_passive, ftp_proxy_use,
// ftp_proxy_host, ftp_proxy_port, ftp_proxy_username, ftp_proxy_password enciphered,
// ftp_proxy_type as the 0-based position of the settings dialog's proxy choice).
void ApplyFtpSettings(transfer::FtpClient& client);

} // namespace albumen
