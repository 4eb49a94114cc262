#pragma once

#include "ordering/FtpSettings.h"
#include "ordering/FtpTransferThread.h"
#include "ordering/TransferStatus.h"
#include "ordering/TransferSync.h"
#include "platform/transfer/HttpClient.h"

#include <QDateTime>
#include <QString>

namespace albumen {

// What the upload window holds for its thread: the service, the local file, the
// append flag, the name on the server and the checksum text sent with the confirmation.
struct TFtpUploadRequest {
    TFtpServiceSettings Service;
    QString LocalFile;
    bool Append = true;
    QString RemoteName;
    QString Checksum;
};

// The name an upload gets on the server: the lower-case MD5 of the file's size in
// decimal (-1 for a missing file) followed by its modification time "ddmmyyhhnnss".
// Two uploads of one unchanged file get the same name, which is what lets a broken
// upload resume.
QString MakeRemoteName(qint64 size, const QDateTime& modified);
QString MakeRemoteName(const QString& localFile);

// The address that asks the service to confirm a received file.
QString ConfirmationUrl(const TFtpUploadRequest& request, qint64 size);

// Gets an upload ready before the window shows: the service's transfer script must
// answer "error" to a bare request (up to five probes), the local file must exist, and
// the remote name is made. False when the upload cannot go ahead; the reason is logged.
// The probes never freeze the windows.
bool PrepareUpload(TFtpUploadRequest& request, const QString& localFile, bool append,
    const TFtpServiceSettings& service, const TTransferTimings& timings = {});
bool PrepareUpload(TFtpUploadRequest& request, const QString& localFile, bool append,
    const QString& section, const TTransferTimings& timings = {});

// Sends an order or support file: up to two attempts, the second in the other passive
// mode, each resuming where the server's copy ends, then asks the transfer script to
// confirm the file until it answers "ok".
class TFtpUploadThread : public TFtpTransferThread {
    Q_OBJECT

public:
    TFtpUploadThread(const TFtpUploadRequest& request, TFtpUploadSync* sync,
        const TTransferTimings& timings = {}, QObject* parent = nullptr);
    ~TFtpUploadThread() override;

    bool ConfirmTransfer();
    void FtpWork(transfer::TransferDirection mode, qint64 count);

    qint64 FileSize() const { return m_fileSize.load(); }
    qint64 Offset() const { return m_offset.load(); }

protected:
    void Attempt(int attempt) override;

private:
    TFtpUploadRequest m_request;
    std::atomic<qint64> m_fileSize{0};
    std::atomic<qint64> m_offset{0};
};

// The HTTP client settings of the probes and confirmations.
transfer::HttpSettings TransferScriptHttpSettings(const TTransferTimings& timings);

} // namespace albumen
