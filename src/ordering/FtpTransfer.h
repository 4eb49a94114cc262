#pragma once

#include "ordering/FtpSettings.h"
#include "ordering/FtpTransferThread.h"
#include "ordering/TransferStatus.h"
#include "ordering/TransferSync.h"

#include <QString>
#include <memory>

namespace albumen {

// The name under which earlier versions received a download; a leftover of that name
// is removed.
QString PartFileName(const QString& localFile);

// Fetches one file of an FTP service (program updates, price lists, template
// packages): up to two attempts, the second in the other passive mode. The file is
// received into "<target>.part", checked against the server's size and only then put
// in place of the target, so a broken or cancelled download never harms a good file.
class TFtpDownloadThread : public TFtpTransferThread {
    Q_OBJECT

public:
    TFtpDownloadThread(const TFtpServiceSettings& service, const QString& remoteFile,
        const QString& localFile, TFtpDownloadSync* sync, const TTransferTimings& timings = {},
        QObject* parent = nullptr);
    ~TFtpDownloadThread() override;

    void FtpWork(transfer::TransferDirection mode, qint64 count);
    qint64 RemoteSize() const { return m_remoteSize.load(); }

protected:
    void Attempt(int attempt) override;

private:
    QString m_folder;
    QString m_remoteFile;
    QString m_localFile;
    std::atomic<qint64> m_remoteSize{-1};
};

// The thread of a download from the service section (its settings read here, on the
// main thread), ready to be started by the transfer window.
std::unique_ptr<TFtpDownloadThread> PrepareTransfer(const QString& section,
    const QString& remoteFile, const QString& localFile, TFtpDownloadSync* sync,
    const TTransferTimings& timings = {});

} // namespace albumen
