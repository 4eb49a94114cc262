#pragma once

#include "platform/transfer/CurlSession.h"
#include "platform/transfer/TransferCancellation.h"

#include <QIODevice>
#include <QString>
#include <functional>
#include <memory>

namespace albumen::transfer {

// How the data connection of an FTP transfer is opened: passive (EPSV, then PASV)
// lets the client connect to the server; active (EPRT, then PORT) the reverse.
enum class FtpMode { Passive, Active };

// Proxy kinds in a fixed numbering that stored settings rely on (0 is no proxy).
enum class ProxyType {
    None = 0,
    HttpTunnel = 1,
    Socks4 = 2,
    Socks4a = 3,
    Socks5 = 4,
    Socks5Hostname = 5
};

struct ProxySettings {
    ProxyType type = ProxyType::None;
    QString host;
    int port = 0;
    QString userName;
    QString password;
};

struct FtpSettings {
    QString host;
    int port = 21;
    QString userName;
    QString password;
    FtpMode mode = FtpMode::Passive;
    int connectTimeoutMs = 30000;
    int readTimeoutMs = 30000;
    ProxySettings proxy;
};

enum class UploadMode { Replace, Append };

// Direction of the bytes a progress report counts.
enum class TransferDirection { Reading, Writing };

// An FTP client that keeps its login between commands. All calls block and belong
// on a worker thread; only the cancellation it was given may be raised from others.
// Failures raise TransferError.
class FtpClient {
public:
    using ProgressHandler = std::function<void(TransferDirection direction, qint64 count)>;

    explicit FtpClient(FtpSettings settings = {});

    FtpSettings& settings() { return m_settings; }
    const FtpSettings& settings() const { return m_settings; }

    void setCancellation(std::shared_ptr<TransferCancellation> cancellation);
    // Called while data moves with the bytes moved so far in the current transfer.
    void setProgressHandler(ProgressHandler handler) { m_progress = std::move(handler); }

    void connect();
    // Closes the connection; the next command logs in again, in the login folder.
    void disconnect() noexcept;
    bool isConnected() const { return m_connected; }

    // Later names are taken relative to this folder; raises when the server refuses it.
    void changeDirectory(const QString& folder);
    QString currentDirectory() const { return m_directory; }

    // The server's size of a file, -1 when the server has none to tell.
    qint64 size(const QString& remoteName);

    // Sends the source from its current position to its end.
    void upload(QIODevice& source, const QString& remoteName, UploadMode mode);

    // Receives the whole remote file into the target.
    void download(const QString& remoteName, QIODevice& target);

private:
    CURL* prepare(const QString& remotePath);
    QString urlFor(const QString& remotePath) const;
    QString describe(const QString& action, const QString& name) const;

    FtpSettings m_settings;
    CurlSession m_session;
    ProgressHandler m_progress;
    QString m_directory;
    bool m_connected = false;
};

} // namespace albumen::transfer
