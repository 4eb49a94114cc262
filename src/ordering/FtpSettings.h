#pragma once

#include "platform/transfer/FtpClient.h"

#include <QString>

namespace albumen {

// One FTP service of the edition configuration: a section such as "upload",
// "stagingserver", "emergency", "update" or "ftp_library".
struct TFtpServiceSettings {
    QString Section;
    QString Server; // host, or host:port
    QString User;
    QString Password;
    QString TransferLink; // HTTP link of the service's transfer script
    QString RemoteDir; // folder of downloads, empty for the login folder
};

// Read from the edition configuration; a missing key reads as empty.
TFtpServiceSettings ReadFtpService(const QString& section);

// Host, port and log-in of the service, with the given time-outs.
transfer::FtpSettings MakeFtpSettings(
    const TFtpServiceSettings& service, int connectTimeoutMs, int readTimeoutMs);

} // namespace albumen
