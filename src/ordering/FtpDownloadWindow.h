#pragma once

// The download of one file of an FTP service (program updates, price lists, template
// packages) in its transfer window.

#include "ordering/FtpTransfer.h"
#include "ordering/FtpTransferWindow.h"

namespace albumen {

class TfrmFtpTransfer : public TFtpTransferWindow {
    Q_OBJECT

public:
    TfrmFtpTransfer(const QString& section, const QString& remoteFile, const QString& localFile,
        const TTransferTimings& timings = {});

protected:
    std::unique_ptr<TFtpTransferThread> CreateThread() override;
    // Cancel also closes the window at once.
    void btCancelClick() override;

private:
    QString m_section;
    QString m_remoteFile;
    QString m_localFile;
    TTransferTimings m_timings;
};

// Fetches the remote file of the service section into the local file, replacing it only
// when the whole file has arrived; the status of the transfer once its window has closed.
TTransferStatus DownloadFile(const QString& section, const QString& remoteFile,
    const QString& localFile, const TTransferTimings& timings = {});

} // namespace albumen
