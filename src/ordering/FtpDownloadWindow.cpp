/*
 * Runs one file download in its modal transfer window: DownloadFile blocks in exec() until the
 * window closes, then returns the status of the thread that the base window obtained through
 * CreateThread.
 */
#include "ordering/FtpDownloadWindow.h"

#include <QCoreApplication>

namespace albumen {

TfrmFtpTransfer::TfrmFtpTransfer(const QString& section, const QString& remoteFile,
    const QString& localFile, const TTransferTimings& timings)
    : TFtpTransferWindow(
        QStringLiteral("frmFtpTransfer"), QStringLiteral(":/ordering/PB_FTPDOWNLOAD")),
      m_section(section),
      m_remoteFile(remoteFile),
      m_localFile(localFile),
      m_timings(timings)
{
}

std::unique_ptr<TFtpTransferThread> TfrmFtpTransfer::CreateThread()
{
    return PrepareTransfer(m_section, m_remoteFile, m_localFile, Sync(), m_timings);
}

void TfrmFtpTransfer::btCancelClick()
{
    TFtpTransferWindow::btCancelClick();
    // With a thread, the worker has ended by now but its finished signal is still queued, so the
    // window is up; ThreadFinished later finds it hidden.
    if (isVisible())
        done(QDialog::Rejected);
}

TTransferStatus DownloadFile(const QString& section, const QString& remoteFile,
    const QString& localFile, const TTransferTimings& timings)
{
    TTransferStatus status = tsError;
    {
        TfrmFtpTransfer window(section, remoteFile, localFile, timings);
        window.exec();
        status = window.Status();
    }
    QCoreApplication::processEvents();
    return status;
}

} // namespace albumen
